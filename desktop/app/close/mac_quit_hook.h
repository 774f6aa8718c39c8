// The macOS quit hook: the system's request to quit runs the close and then
// lets the application exit; a close started any other way ends with the
// hook asking the system for a required exit. Only a macOS build attaches it.
#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vn::close {

enum class AppExitType { cancelable, required };
enum class AppExitResponse { exit, cancel };

// Asks the UI toolkit to exit the application with that exit type.
using AppKitExit = std::function<QCoro::Task<AppExitResponse>(AppExitType)>;
// The toolkit's exit: QCoreApplication::exit for a required exit, quit() otherwise.
AppKitExit toolkitExit();

// Answers the system's exit request.
using ExitRequestHandler = std::function<QCoro::Task<AppExitResponse>()>;
// Starts listening to the application's lifecycle; listening ends when the
// returned hold is released.
using LifecycleListenerFactory = std::function<std::shared_ptr<void>(ExitRequestHandler)>;
// Listens for the application's quit event: it is held back while the
// handler runs, and the application exits when the handler answers exit.
LifecycleListenerFactory quitEventListener();

class MacQuitHook : public std::enable_shared_from_this<MacQuitHook> {
 public:
  MacQuitHook(std::function<QCoro::Task<void>()> exitAction, AppKitExit systemExit,
              LifecycleListenerFactory listenerFactory = quitEventListener());

  void attach();
  void detach();
  // When the system has not asked to exit: a required exit through the
  // system exit action; otherwise nothing.
  QCoro::Task<void> finish();
  // The system asked to exit: runs the close and answers that it may.
  QCoro::Task<AppExitResponse> onExitRequested();

  bool attached() const { return static_cast<bool>(listener_); }
  bool systemAskedToExit() const { return systemAskedToExit_; }

 private:
  std::function<QCoro::Task<void>()> exitAction_;
  AppKitExit systemExit_;
  LifecycleListenerFactory listenerFactory_;
  std::shared_ptr<void> listener_;
  bool systemAskedToExit_ = false;
};

}  // namespace vn::close
