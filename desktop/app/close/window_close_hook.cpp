// The close hook over the window-management layer.
#include "desktop/app/close/window_close_hook.h"

#include "desktop/platform/window_manager.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"

namespace vn::close {

// Turns the window's close request into an intercept or the coordinator's close. attach() connects
// the signal and switches close prevention on, so that the decision lies with closeRequested(),
// which runs detached for each signal. It asks the intercept first and goes to the coordinator
// unless the request was absorbed; once a close is under way, it skips the intercept and joins
// that run.
WindowCloseHook::WindowCloseHook(desktopplatform::WindowManager* window, std::shared_ptr<WindowCloseCoordinator> coordinator,
                                 Intercept intercept)
    : window_(window), coordinator_(std::move(coordinator)), intercept_(std::move(intercept)) {}

void WindowCloseHook::attach() {
  try {
    // The QPointer is null when the window is gone, and a live listener_ makes a second attach()
    // do nothing, so one request is not handled twice.
    if (!window_ || listener_) return;
    listener_ = connect(window_, &desktopplatform::WindowManager::closeRequested, this,
                        [this] { diagnostics::runDetached(closeRequested()); });
    window_->setPreventClose(true);
  } catch (...) {
    diagnostics::ignoreFailure("close.hook.attach");
  }
}

void WindowCloseHook::detach() {
  try {
    disconnect(listener_);
    listener_ = {};
  } catch (...) {
    diagnostics::ignoreFailure("close.hook.detach");
  }
}

QCoro::Task<void> WindowCloseHook::closeRequested() {
  // The frame holds its own reference, so the coordinator stays alive across the awaits even if
  // the hook is destroyed meanwhile.
  auto coordinator = coordinator_;
  if (!coordinator->closing()) {
    bool absorbed = false;
    try {
      QCoro::Task<bool> intercepted = intercept_();
      absorbed = co_await intercepted;
    } catch (...) {
      diagnostics::AppLog::error(QStringLiteral("close:intercept"), std::current_exception());
    }
    if (absorbed) co_return;
  }
  co_await coordinator->close();
}

QCoro::Task<bool> macInterceptClose(QPointer<desktopplatform::WindowManager> window) {
  if (window) window->hide();
  co_return true;
}

}  // namespace vn::close
