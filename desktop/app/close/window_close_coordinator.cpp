// Running the close: breadcrumbs, the ordered tasks with their limits, the
// finish action and its fallback.
#include "desktop/app/close/window_close_coordinator.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/native_crash_guard.h"
#include "shared/core/storage/async_queue.h"

#include <QCoreApplication>

#include <algorithm>

namespace vn::close {

using diagnostics::AppLog;
using diagnostics::AppLogLevel;
using diagnostics::NativeCrashGuard;

namespace {

// Runs the close tasks in order and waits for each only as long as the limits allow. close()
// starts run() detached once, and its callers wait on the shared done_ latch. For each task run()
// waits on the wake_ latch, which is opened by the task's end, the step timer or the overall
// timer, whichever comes first. A task that is out of time is not cancelled: it goes on in the
// background while the run moves on. Then come the finish action, the fallback if that threw, and
// the opening of done_.
const QString kTag = QStringLiteral("close");

// Runs one task to its end, however late; a failure is logged under the
// task's name.
QCoro::Task<void> runTask(CloseTask task, std::shared_ptr<storage::Latch> ended) {
  try {
    co_await task.run();
  } catch (...) {
    AppLog::error(kTag + u':' + task.name, std::current_exception());
  }
  // Opened after a failure as well; otherwise a task that throws would hold up the run until its
  // step limit.
  ended->open();
}

// Wakes the waiting run when the task ends.
QCoro::Task<void> wakeWhenEnded(std::shared_ptr<storage::Latch> ended, std::shared_ptr<storage::Latch> wake) {
  co_await ended->wait();
  wake->open();
}

}  // namespace

QString limitText(std::chrono::milliseconds limit) {
  // 7000 gives "7s", while 1500 is no whole number of seconds and gives "1500ms".
  if (limit.count() % 1000 == 0) return QString::number(limit.count() / 1000) + u's';
  return QString::number(limit.count()) + QStringLiteral("ms");
}

WindowCloseCoordinator::WindowCloseCoordinator(std::vector<CloseTask> tasks, Finish finish, CloseLimits limits,
                                               Fallback fallback)
    : tasks_(std::move(tasks)), finish_(std::move(finish)), limits_(limits), fallback_(std::move(fallback)) {
  for (QTimer* timer : {&stepTimer_, &overallTimer_}) {
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
  }
  connect(&stepTimer_, &QTimer::timeout, this, &WindowCloseCoordinator::onStepLimit);
  connect(&overallTimer_, &QTimer::timeout, this, &WindowCloseCoordinator::onOverallLimit);
}

WindowCloseCoordinator::~WindowCloseCoordinator() = default;

WindowCloseCoordinator::Fallback WindowCloseCoordinator::defaultFallback() {
  return [] { QCoreApplication::exit(0); };
}

QCoro::Task<void> WindowCloseCoordinator::close() {
  // done_ doubles as the started flag. It is set before run() begins, so a call made while the run
  // is starting joins it and does not start a second one.
  if (!done_) {
    done_ = std::make_shared<storage::Latch>();
    diagnostics::runDetached(run());
  }
  auto done = done_;
  co_await done->wait();
}

QCoro::Task<void> WindowCloseCoordinator::endSession() {
  if (!sessionEnding_) {
    sessionEnding_ = true;
    // The task waited for now gets its shorter limit, counted from its start.
    if (current_ && stepTimer_.isActive() && current_->sessionEndLimit) {
      // sessionEnding_ is already true here, so limitFor() takes the session-end limit into
      // account.
      const auto shorter = limitFor(*current_);
      if (shorter < currentLimit_) {
        currentLimit_ = shorter;
        const auto elapsed = std::chrono::milliseconds(stepClock_.elapsed());
        // With a limit cut from 7000 to 2000 ms, a task 1500 ms in gets 500 ms more; one 3000 ms
        // in gets 0 and times out as soon as the event loop handles the timer.
        stepTimer_.start(std::max(std::chrono::milliseconds(0), shorter - elapsed));
      }
    }
  }
  co_await close();
}

std::chrono::milliseconds WindowCloseCoordinator::limitFor(const CloseTask& task) const {
  // The session-end limit can only shorten the wait: with a step limit of 7000 ms, 3000 gives 3000
  // and 9000 gives 7000.
  if (sessionEnding_ && task.sessionEndLimit) return std::min(limits_.step, *task.sessionEndLimit);
  return limits_.step;
}

QCoro::Task<void> WindowCloseCoordinator::run() {
  const QString requested = QStringLiteral("close: requested");
  NativeCrashGuard::crumb(requested);
  AppLog::breadcrumb(requested);
  overallTimer_.start(limits_.overall);
  for (const CloseTask& task : tasks_) {
    // Skips the tasks not yet started, but not the finish action. With the default limits and
    // tasks that all hang, the first is left at 7 s, the second at 12 s after only 5 s of its own,
    // and a third never starts.
    if (overallPassed_) break;
    auto ended = std::make_shared<storage::Latch>();
    // Each task gets a new latch, so one that ends late opens its own old latch and cannot cut
    // short the wait for a later task.
    wake_ = std::make_shared<storage::Latch>();
    current_ = &task;
    currentLimit_ = limitFor(task);
    stepClock_.start();
    stepTimer_.start(currentLimit_);
    diagnostics::runDetached(runTask(task, ended));
    diagnostics::runDetached(wakeWhenEnded(ended, wake_));
    auto wake = wake_;
    co_await wake->wait();
    stepTimer_.stop();
    current_ = nullptr;
  }
  overallTimer_.stop();
  NativeCrashGuard::crumb(QStringLiteral("close: cleanup finished, exiting"));
  bool failed = false;
  try {
    co_await finish_();
  } catch (...) {
    failed = true;
    AppLog::error(QStringLiteral("close:finish"), std::current_exception());
  }
  if (failed && fallback_) fallback_();
  // Opened last and also after a failed finish, so callers of close() resume only when the
  // fallback has been called.
  done_->open();
}

void WindowCloseCoordinator::onStepLimit() {
  // An open latch means the task has ended but run() has not resumed yet; a timeout in that gap
  // must not be logged as a missed limit.
  if (!current_ || !wake_ || wake_->isOpen()) return;
  AppLog::event(kTag,
                QStringLiteral("step \"") + current_->name + QStringLiteral("\" did not finish in ") +
                    limitText(currentLimit_),
                AppLogLevel::warning);
  wake_->open();
}

void WindowCloseCoordinator::onOverallLimit() {
  // Set before the latch opens, so that run() finds it when it resumes and leaves the loop.
  overallPassed_ = true;
  AppLog::event(kTag, QStringLiteral("cleanup passed ") + limitText(limits_.overall) + QStringLiteral("; exiting anyway"),
                AppLogLevel::warning);
  if (wake_) wake_->open();
}

}  // namespace vn::close
