// Which desktop platform this build is and what it can do.
#pragma once

#include <QString>

#include "shared/core/services/registry.h"

namespace vn::platform {

enum class VnPlatform { windows, macos };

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

// Always `windows` in this build: our Linux layers stand in for the Windows
// interfaces, so Windows texts, paths and behaviour stay.
extern const services::Provider<VnPlatform> vnPlatformProvider;

// For code that has a view but no registry reference: reads the platform of
// the nearest provider scope above `element`, or `windows` outside any scope.
VnPlatform vnPlatformOf(const QObject* element);

// The words for the user's computer inside user-facing texts.
struct VnWords {
  static QString thisComputer(VnPlatform platform);
  static QString yourComputer(VnPlatform platform);
  // Where deleted files go: "the Recycle Bin", or "the Trash" on macOS.
  static QString theBin(VnPlatform platform);
};

}  // namespace vn::platform
