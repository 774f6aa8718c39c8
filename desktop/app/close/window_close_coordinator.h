// The one ordered shutdown of the application: named close tasks run one
// after another, each within its time limit and all within an overall limit,
// then the finish action ends the run. It runs at most once per process;
// every caller of close() waits for that one run.
#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::storage {
class Latch;
}

namespace vn::close {

struct CloseTask {
  QString name;
  std::function<QCoro::Task<void>()> run;
  // When the session ends the host waits only a few seconds, so a task that
  // may take long waits at most this long then, leaving time for the rest.
  std::optional<std::chrono::milliseconds> sessionEndLimit = std::nullopt;
};

struct CloseLimits {
  std::chrono::milliseconds step{7000};
  std::chrono::milliseconds overall{12000};
};

class WindowCloseCoordinator final : public QObject {
  Q_OBJECT
 public:
  using Finish = std::function<QCoro::Task<void>()>;
  // Ends the event loop when the finish action failed, so the process never
  // stays behind without its window.
  using Fallback = std::function<void()>;

  WindowCloseCoordinator(std::vector<CloseTask> tasks, Finish finish, CloseLimits limits = {},
                         Fallback fallback = defaultFallback());
  ~WindowCloseCoordinator() override;

  // Starts the run on the first call; every call completes when it has ended.
  QCoro::Task<void> close();
  // The session is ending: tasks with a session-end limit wait only that
  // long (also the one waited for now), then the same run as close().
  QCoro::Task<void> endSession();

  bool closing() const { return static_cast<bool>(done_); }
  bool sessionEnding() const { return sessionEnding_; }
  const std::vector<CloseTask>& tasks() const { return tasks_; }
  const CloseLimits& limits() const { return limits_; }

  static Fallback defaultFallback();

 private:
  QCoro::Task<void> run();
  void onStepLimit();
  void onOverallLimit();
  std::chrono::milliseconds limitFor(const CloseTask& task) const;

  std::vector<CloseTask> tasks_;
  Finish finish_;
  CloseLimits limits_;
  Fallback fallback_;
  std::shared_ptr<storage::Latch> done_;
  bool sessionEnding_ = false;
  bool overallPassed_ = false;
  // The task being waited for, and what ends the wait.
  const CloseTask* current_ = nullptr;
  std::shared_ptr<storage::Latch> wake_;
  std::chrono::milliseconds currentLimit_{0};
  QElapsedTimer stepClock_;
  QTimer stepTimer_;
  QTimer overallTimer_;
};

// "7s" for whole seconds, else the milliseconds ("250ms").
QString limitText(std::chrono::milliseconds limit);

}  // namespace vn::close
