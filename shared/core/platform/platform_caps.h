// Which desktop platform this build is and what it can do.
#pragma once

#include <QString>

#include "shared/core/services/registry.h"

namespace vn::platform {

// `linuxDesktop` is this build: a Linux desktop with freedesktop services and
// its own settings programs. What peers read keeps its values
// (`sync::kDesktopWirePlatform`).
enum class VnPlatform { windows, macos, linuxDesktop };

// Fifteen capability flags in a fixed order; this build reads four of them.
struct PlatformCaps {
  bool desktop = false;
  bool mobile = false;
  bool audioSession = false;
  bool backgroundAudio = false;
  bool haptics = false;
  bool appNotifications = false;
  bool homeWidgets = false;
  bool shareSheet = false;
  bool directoryPicker = false;
  bool secureEnclave = false;
  bool systemTray = false;
  bool menuBar = false;
  bool dockBadge = false;
  bool widgetKit = false;
  bool localTranscription = false;

  // The one constant record of this build.
  static const PlatformCaps& forPlatform();

  bool operator==(const PlatformCaps&) const = default;
};

// Always `linuxDesktop` in this build.
extern const services::Provider<VnPlatform> vnPlatformProvider;

// For code that has a view but no registry reference: reads the platform of
// the nearest provider scope above `element`, or `linuxDesktop` outside any
// scope.
VnPlatform vnPlatformOf(const QObject* element);

// The words for the user's computer inside user-facing texts.
struct VnWords {
  static QString thisComputer(VnPlatform platform);
  static QString yourComputer(VnPlatform platform);
  // Where deleted files go: "the Recycle Bin" on Windows, else "the Trash".
  static QString theBin(VnPlatform platform);
  // The bare word for the machine: "Mac" on macOS, else "PC".
  static QString computer(VnPlatform platform);
  // The system's name: "Windows", "macOS" or "Linux".
  static QString systemName(VnPlatform platform);
};

}  // namespace vn::platform
