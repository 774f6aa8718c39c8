// The ambient display settings that motion rules read (reduced motion, accessible navigation).
#pragma once

class QObject;

namespace vn::theme {

struct DisplaySettings {
  bool disableAnimations = false;
  bool accessibleNavigation = false;
  bool operator==(const DisplaySettings&) const = default;
};

// Provides the settings to `scope` and every widget below it, and sends each of
// those widgets a displaySettingsChangedEvent() so motion can start or stop.
void provideDisplaySettings(QObject* scope, DisplaySettings settings);
// The event type views receive when the display settings above them change.
int displaySettingsChangedEvent();
// The settings in force at `context`, or none when nothing provides them.
const DisplaySettings* displaySettingsAt(const QObject* context);

// Shared-view motion rule: animations off, else the accessible-navigation flag.
// Throws std::logic_error when no display settings are provided above `context`.
struct VarnoletMotion {
  static bool reduceMotion(const QObject* context);
};

}  // namespace vn::theme
