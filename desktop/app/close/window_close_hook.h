// The window's close button as the application sees it: close prevention on
// the window, then the intercept (hide to the tray, or on macOS always hide)
// or the close coordinator.
#pragma once

#include "desktop/app/close/window_close_coordinator.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vn::desktopplatform {
class WindowManager;
}

namespace vn::close {

class WindowCloseHook final : public QObject {
  Q_OBJECT
 public:
  // True when the close request was absorbed (the window went away, the
  // application keeps running).
  using Intercept = std::function<QCoro::Task<bool>()>;

  WindowCloseHook(desktopplatform::WindowManager* window, std::shared_ptr<WindowCloseCoordinator> coordinator,
                  Intercept intercept);

  // Listens to the window's close requests and turns close prevention on.
  // Failures are ignored.
  void attach();
  void detach();
  // Until a close is under way the intercept may absorb the request (its
  // failure is logged as "close:intercept" and counts as not absorbed);
  // otherwise runs the coordinator's close and waits for it.
  QCoro::Task<void> closeRequested();

 private:
  QPointer<desktopplatform::WindowManager> window_;
  std::shared_ptr<WindowCloseCoordinator> coordinator_;
  Intercept intercept_;
  QMetaObject::Connection listener_;
};

// Hides the window and answers true (macOS: the close button never quits).
QCoro::Task<bool> macInterceptClose(QPointer<desktopplatform::WindowManager> window);

}  // namespace vn::close
