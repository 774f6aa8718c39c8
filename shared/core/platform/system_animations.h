// Whether the desktop lets applications animate: the setting users turn off to
// reduce motion, read from the desktop's settings portal.
#pragma once

#include "shared/core/portal/settings_portal.h"

#include <QDBusConnection>

#include <chrono>

namespace vn::platform {

// False only when the desktop says animations are off (the portal's reduced
// motion preference, GNOME's enable-animations, or KDE's animation speed of
// zero); true whenever the setting cannot be read, so the window animates as
// usual rather than freezing its transitions. Synchronous and short: the
// portal is asked once, never started for this question.
bool desktopAnimationsEnabled(const QDBusConnection& bus,
                              std::chrono::milliseconds timeout = portal::kPortalReadTimeout);
// The same on the user's session bus.
bool desktopAnimationsEnabled();

}  // namespace vn::platform
