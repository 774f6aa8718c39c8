// The listening recorder.
#include "desktop/app/listening_recorder.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/lifecycle/app_lifecycle.h"
#include "shared/features/analytics/recorder_start.h"

#include <QDateTime>

namespace vn::app {

using diagnostics::AppLog;

// The opening time is read before boot, since onWindowClose reports it as the start of the focus
// session. The latch is created in the initialiser list because boot receives its own share of it.
ListeningRecorder::ListeningRecorder(std::shared_ptr<ListeningServices> services,
                                     std::shared_ptr<audio::PlayerModeNotifier> playerMode)
    : services_(std::move(services)), playerMode_(std::move(playerMode)), booted_(std::make_shared<storage::Latch>()) {
  openedAtMs_ = services_->sessionClockMs ? services_->sessionClockMs() : QDateTime::currentMSecsSinceEpoch();
  boot(QPointer<ListeningRecorder>(this), services_, booted_);
}

ListeningRecorder::~ListeningRecorder() {
  disposed_ = true;
  readAlongHold_.reset();
  trackerHold_.reset();
}

// Static, with all it needs passed as parameters, because the sequence may still be suspended when
// the recorder is destroyed. The QPointer then reads as null, while the services and the latch
// stay alive through their shared pointers.
QCoro::Task<void> ListeningRecorder::boot(QPointer<ListeningRecorder> self, std::shared_ptr<ListeningServices> services,
                                          std::shared_ptr<storage::Latch> done) {
  // The first function turns false once the recorder is gone, being destroyed or closing; the
  // second repairs orphans, and the last starts the tracker.
  QCoro::Task<bool> starting = analytics::startRecorderThenEngines(
      [self] { return self && !self->disposed_ && !self->closing_; },
      [services] { return runIfSet(services->repairOrphans); },
      [self] {
        if (self) self->start();
      });
  co_await std::move(starting);
  // The bool result is not looked at: waiters in booted() learn that the sequence has ended, and
  // started() tells how.
  done->open();
}

// Throws when the recorder cannot start; the start sequence logs it.
void ListeningRecorder::start() {
  try {
    if (services_->startTracker) trackerHold_ = services_->startTracker();
    if (!trackerHold_) trackerHold_ = std::make_shared<int>(0);  // started, with nothing to hold
  } catch (...) {
    // started() reads this hold, so a failed start must leave it empty before the exception goes
    // on to the start sequence.
    trackerHold_.reset();
    throw;
  }
  if (!services_->watchReadAlongVisible || !playerMode_) return;
  auto mode = playerMode_;
  // The callback captures the notifier and not the recorder, so it holds no pointer that the
  // recorder's end could invalidate. It sets the mode only on a difference, which spares listeners
  // a repeated value.
  readAlongHold_ = services_->watchReadAlongVisible([mode](bool visible) {
    const auto wanted = visible ? audio::PlayerMode::lyrics : audio::PlayerMode::cover;
    if (mode->state() != wanted) mode->set(wanted);
  });
}

// The latch is copied into the coroutine, so a waiter does not need the recorder to outlive the
// wait.
QCoro::Task<void> ListeningRecorder::booted() {
  auto latch = booted_;
  co_await latch->wait();
}

void ListeningRecorder::onLifecycle(int lifecycleState) {
  if (!started() || !services_->onAppLifecycleChanged) return;
  // The lambda captures nothing and takes its data as parameters, which are copied into the
  // coroutine frame. Captures would live in the temporary lambda, which is gone once this
  // statement ends, while the coroutine may still be suspended.
  diagnostics::runDetached([](std::shared_ptr<ListeningServices> svc, int state) -> QCoro::Task<void> {
    try {
      co_await svc->onAppLifecycleChanged(state);
    } catch (...) {
      AppLog::error(QStringLiteral("session-recorder-lifecycle"), std::current_exception());
    }
  }(services_, lifecycleState));
}

QCoro::Task<void> ListeningRecorder::onWindowClose() {
  // Set before the first suspension, so a start sequence that is still repairing does not start
  // the tracker during the close.
  closing_ = true;
  // From here on the coroutine works with local copies after it suspends, so it does not touch the
  // recorder again once it has waited.
  auto svc = services_;
  const qint64 openedAt = openedAtMs_;
  if (started()) {
    try {
      co_await runIfSet(svc->endOpenSession);
    } catch (...) {
      AppLog::error(QStringLiteral("session-recorder-quit"), std::current_exception());
    }
  }
  // A try block of its own: a failure to end the open session is logged above and still lets the
  // focus session be written.
  try {
    const qint64 now = svc->sessionClockMs ? svc->sessionClockMs() : QDateTime::currentMSecsSinceEpoch();
    if (svc->insertAppFocusSession) co_await svc->insertAppFocusSession(openedAt, now);
  } catch (...) {
    AppLog::error(QStringLiteral("app-focus-session"), std::current_exception());
  }
}

const services::Provider<std::shared_ptr<ListeningServices>> listeningServicesProvider{
    "listeningServicesProvider", [](services::Ref&) {
      auto s = std::make_shared<ListeningServices>();
      s->sessionClockMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
      return s;
    }};

const services::Provider<std::shared_ptr<ListeningRecorder>> listeningRecorderProvider{
    "listeningRecorderProvider",
    [](services::Ref& ref) {
      auto recorder = std::make_shared<ListeningRecorder>(ref.watch(listeningServicesProvider),
                                                          ref.notifier(audio::playerModeProvider));
      // Each later change of the application's lifecycle is passed on.
      const auto lifecycle = ref.read(lifecycle::appLifecycleProvider);
      // The recorder is the connection's context object, so Qt drops the connection when it is
      // destroyed and the raw pointer is not used afterwards.
      QObject::connect(lifecycle.get(), &lifecycle::AppLifecycle::stateChanged, recorder.get(),
                       [raw = recorder.get()](lifecycle::AppLifecycleState state) {
                         raw->onLifecycle(static_cast<int>(state));
                       });
      return recorder;
    }};

}  // namespace vn::app
