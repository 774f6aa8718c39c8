// Notice that the desktop session is ending: SIGTERM (what logind and the
// session leader send when the session closes) and the session manager's
// request to commit data.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vn::host {

class SessionEnd final : public QObject {
 public:
  enum class Reason {
    terminate,   // SIGTERM: the process is expected to end
    commitData,  // the session manager asks to save before it may end the session
  };
  using Listener = std::function<void(Reason reason)>;

  // Installs the SIGTERM handler now, before the application and its module
  // exist, so that a SIGTERM during start-up waits for the SessionEnd made
  // later instead of ending the process at once. Once per process; later
  // calls do nothing.
  static void catchTerminateSignal();

  // Installs the SIGTERM handler unless done (one SessionEnd per process),
  // hears a SIGTERM caught since then, and listens to
  // QGuiApplication::commitDataRequest. The listener runs on the main thread,
  // from the event loop, never inside the signal handler.
  explicit SessionEnd(Listener listener, QObject* parent = nullptr);
  // Puts back the default SIGTERM action.
  ~SessionEnd() override;

 private:
  Listener listener_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vn::host
