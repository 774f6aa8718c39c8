// The reduced-motion rule over the ambient display settings.
#include "desktop/theme/vn_motion.h"

#include "shared/theme/display_settings.h"

namespace vn::desktoptheme {

using theme::DisplaySettings;
using theme::displaySettingsAt;

// Cuts durations to zero where the display settings disable animations or ask for accessible
// navigation. With no settings in reach, durations pass through unchanged.
bool VnMotion::reduced(const QObject* context) {
  const DisplaySettings* s = displaySettingsAt(context);
  if (s == nullptr) return false;
  return s->disableAnimations || s->accessibleNavigation;
}

VnMotion::ms VnMotion::of(const QObject* context, ms duration) { return reduced(context) ? ms{0} : duration; }

}  // namespace vn::desktoptheme
