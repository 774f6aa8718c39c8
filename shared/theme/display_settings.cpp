// Display settings carried through the widget tree, and the shared motion rule.
#include "shared/theme/display_settings.h"

#include <stdexcept>

#include "shared/theme/ambient.h"

namespace vn::theme {

void provideDisplaySettings(QObject* scope, DisplaySettings settings) { provideAmbient(scope, settings); }

const DisplaySettings* displaySettingsAt(const QObject* context) { return lookupAmbient<DisplaySettings>(context); }

bool VarnoletMotion::reduceMotion(const QObject* context) {
  const DisplaySettings* s = displaySettingsAt(context);
  if (s == nullptr) throw std::logic_error("No display settings are provided above this view");
  return s->disableAnimations || s->accessibleNavigation;
}

}  // namespace vn::theme
