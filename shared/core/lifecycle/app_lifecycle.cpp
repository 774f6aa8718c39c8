// The Qt application state as an application lifecycle.
#include "shared/core/lifecycle/app_lifecycle.h"

#include <QGuiApplication>

namespace vn::lifecycle {
namespace {

// Turns Qt's application state into the app's own lifecycle states, both when asked for the
// current one and as a signal on each change. A value outside Qt's four states counts as inactive.
AppLifecycleState fromQt(Qt::ApplicationState s) {
  switch (s) {
    case Qt::ApplicationActive:
      return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
      return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
      return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
      return AppLifecycleState::paused;
  }
  return AppLifecycleState::inactive;
}

class QtAppLifecycle final : public AppLifecycle {
 public:
  QtAppLifecycle() {
    // The application object must exist before this is constructed, as nothing connects later.
    // Passing this as the context ends the connection when the object is destroyed.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      connect(app, &QGuiApplication::applicationStateChanged, this,
              [this](Qt::ApplicationState s) { emit stateChanged(fromQt(s)); });
  }
  std::optional<AppLifecycleState> current() const override {
    // Without a GUI application there is no state to report.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return std::nullopt;
    return fromQt(QGuiApplication::applicationState());
  }
};

}  // namespace

std::shared_ptr<AppLifecycle> makeQtAppLifecycle() { return std::make_shared<QtAppLifecycle>(); }

const services::Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider{
    "appLifecycleProvider", [](services::Ref&) { return makeQtAppLifecycle(); }};

}  // namespace vn::lifecycle
