// The macOS quit hook and the toolkit's side of it.
#include "desktop/app/close/mac_quit_hook.h"

#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

namespace vn::close {

namespace {

// Turns the application's quit event into an asynchronous question and leaves the event loop only
// if the answer is exit. The filter swallows the event and runs the handler detached; MacQuitHook
// supplies that handler, which runs its exit action and then answers exit. The hook also remembers
// that the system asked, so that finish() does not request a second exit.
class QuitEventFilter final : public QObject {
 public:
  explicit QuitEventFilter(ExitRequestHandler handler) : handler_(std::move(handler)) {
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit) return false;
    if (!handling_) {
      // Set before answer() starts, because the coroutine runs at once and may clear the flag
      // before returning. Further quit events are swallowed while it is set, without calling the
      // handler again.
      handling_ = true;
      diagnostics::runDetached(answer(QPointer<QuitEventFilter>(this), handler_));
    }
    event->ignore();
    return true;
  }

 private:
  // Static, with its arguments taken by value, because the filter may be destroyed while the
  // handler is pending; an exit answer still takes effect then.
  static QCoro::Task<void> answer(QPointer<QuitEventFilter> self, ExitRequestHandler handler) {
    AppExitResponse response = AppExitResponse::cancel;
    try {
      response = co_await handler();
    } catch (...) {
      // A handler that fails keeps the app running, as a cancel would.
      diagnostics::ignoreFailure("close.quit-request");
    }
    if (self) self->handling_ = false;
    if (response == AppExitResponse::exit) QCoreApplication::exit(0);
  }

  ExitRequestHandler handler_;
  bool handling_ = false;
};

}  // namespace

AppKitExit toolkitExit() {
  return [](AppExitType type) -> QCoro::Task<AppExitResponse> {
    // exit(0) leaves the event loop outright, while quit() is a request that the application can
    // turn down.
    if (type == AppExitType::required) {
      QCoreApplication::exit(0);
    } else {
      QCoreApplication::quit();
    }
    co_return AppExitResponse::exit;
  };
}

LifecycleListenerFactory quitEventListener() {
  return [](ExitRequestHandler handler) -> std::shared_ptr<void> {
    return std::make_shared<QuitEventFilter>(std::move(handler));
  };
}

MacQuitHook::MacQuitHook(std::function<QCoro::Task<void>()> exitAction, AppKitExit systemExit,
                         LifecycleListenerFactory listenerFactory)
    : exitAction_(std::move(exitAction)), systemExit_(std::move(systemExit)), listenerFactory_(std::move(listenerFactory)) {}

void MacQuitHook::attach() {
  if (listener_ || !listenerFactory_) return;
  // The hook owns the listener, so a strong pointer in the handler could keep both alive forever.
  // The hook must be owned by a shared_ptr: otherwise the lock fails and the handler answers exit
  // without running the exit action.
  std::weak_ptr<MacQuitHook> weak = weak_from_this();
  listener_ = listenerFactory_([weak]() -> QCoro::Task<AppExitResponse> {
    auto self = weak.lock();
    if (!self) co_return AppExitResponse::exit;
    co_return co_await self->onExitRequested();
  });
}

void MacQuitHook::detach() { listener_.reset(); }

QCoro::Task<void> MacQuitHook::finish() {
  if (systemAskedToExit_) co_return;
  const AppExitType type = AppExitType::required;
  co_await systemExit_(type);
}

QCoro::Task<AppExitResponse> MacQuitHook::onExitRequested() {
  // Set before the action is awaited, so a finish() called from within it returns without exiting
  // and leaves the exit to the answer below.
  systemAskedToExit_ = true;
  auto exitAction = exitAction_;
  co_await exitAction();
  co_return AppExitResponse::exit;
}

}  // namespace vn::close
