// Display settings carried through the widget tree, and the shared motion rule.
#include "shared/theme/display_settings.h"

#include <QCoreApplication>
#include <QEvent>

#include <stdexcept>

#include "shared/core/services/ambient.h"

namespace vn::theme {

// Stores display settings on a scope and tells the widgets there to read them again. The event
// number is registered once, on first call, so senders and receivers compare the same value.
int displaySettingsChangedEvent() {
  static const int type = QEvent::registerEventType();
  return type;
}

void provideDisplaySettings(QObject* scope, DisplaySettings settings) {
  // Stored before any event goes out: `sendEvent` runs handlers at once, and they may look the
  // settings up.
  services::provideAmbient(scope, settings);
  const auto notify = [](QObject* o) {
    QEvent e(static_cast<QEvent::Type>(displaySettingsChangedEvent()));
    QCoreApplication::sendEvent(o, &e);
  };
  if (scope->isWidgetType()) notify(scope);
  // `findChildren` searches recursively, so widgets nested under plain objects are reached too.
  for (QObject* child : scope->findChildren<QObject*>())
    if (child->isWidgetType()) notify(child);
}

const DisplaySettings* displaySettingsAt(const QObject* context) {
  return services::lookupAmbient<DisplaySettings>(context);
}

bool VarnoletMotion::reduceMotion(const QObject* context) {
  const DisplaySettings* s = displaySettingsAt(context);
  if (s == nullptr) throw std::logic_error("No display settings are provided above this view");
  return s->disableAnimations || s->accessibleNavigation;
}

}  // namespace vn::theme
