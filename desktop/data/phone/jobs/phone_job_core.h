// What the steps of the phone job engine share: its parts, the liveness of
// its runs, whether it was disposed, how a change of a job is written and
// published (long polls, views, events), and what a step tells the steps
// above it. Each step holds this by reference.
#pragma once

#include "desktop/data/phone/jobs/phone_job_engine_parts.h"
#include "desktop/data/phone/jobs/phone_job_view.h"
#include "shared/core/util/async/liveness.h"
#include "shared/core/util/async/promise.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <variant>
#include <vector>

class QObject;

namespace vn::async {
template <typename T>
class SharedTask;
}

namespace vn::clock {
class ClockTimer;
}

namespace vn::sync {
struct ResultManifest;
}

namespace vn::phoneengine {

// One thing a step tells the steps above it. Listeners are added by the
// constructors of the steps above, so calls run one way: a step calls only
// the steps below it, and what a step below has to tell reaches it only
// through these.
template <class... Args>
class PhoneJobStepEvent {
 public:
  void listen(std::function<void(const Args&...)> listener) { listeners_.push_back(std::move(listener)); }
  void operator()(const Args&... args) const {
    for (const auto& listener : listeners_) listener(args...);
  }

 private:
  std::vector<std::function<void(const Args&...)>> listeners_;
};

struct PhoneJobStepEvents {
  // A job reached an end state.
  PhoneJobStepEvent<PhoneJob> ended;
  // The running step let go of a job: it ended, or retention dropped it.
  PhoneJobStepEvent<PhoneJob> untracked;
  // The desktop queue restored its jobs and judging opened.
  PhoneJobStepEvent<> judgingOpened;
  // The desktop queue changed, with its states now.
  PhoneJobStepEvent<PhoneQueueHooks::States> queueChanged;
  // A job with chapters to redo is about to be handed to the queue; awaited
  // before it is. None: nothing is redone.
  std::function<QCoro::Task<void>(QString jobId)> redoDue;
  // A job is about to fail with the code; true: the listener took the job
  // over and ends it itself. None: it fails.
  std::function<bool(const std::shared_ptr<PhoneJob>& job, sync::WireJobErrorCode code)> failing;
};

class PhoneJobCore {
 public:
  static constexpr qint64 kFlushSoonMs = 5'000;
  static constexpr qint64 kCoalesceMs = 1'000;
  // Work dispose waits for (at most 5 s each).
  using Tracked = std::vector<std::shared_ptr<async::SharedTask<bool>>>;

  // `context` runs the queued calls and the detached work; `views` and
  // `events` publish to the engine's listeners.
  PhoneJobCore(PhoneJobEngineParts parts, QObject& context,
               std::function<void(const std::vector<PhoneJobView>&)> views,
               std::function<void(const PhoneJobEvent&)> events);
  ~PhoneJobCore();
  PhoneJobCore(const PhoneJobCore&) = delete;
  PhoneJobCore& operator=(const PhoneJobCore&) = delete;

  PhoneJobEngineParts parts;
  PhoneJobStepEvents stepEvents;
  async::Liveness liveness;
  bool disposed = false;
  bool longPollsEnded = false;
  // Cover steps, then keep steps.
  Tracked coverSteps, keepSteps;
  // Jobs a redo's fall-back took over: the running step leaves them alone.
  std::set<QString> fallingBack;

  qint64 now() const;
  QString newId() const;
  void report(const QString& tag, std::exception_ptr error, const QString& note = {});
  // Runs the work to its end; it reports its own failures.
  void detachTask(QCoro::Task<void> task);
  void track(Tracked& list, QCoro::Task<void> task);
  QCoro::Task<void> settleSteps(Tracked& list);
  // The write soon and the coalesced touches stop.
  void stop();

  // Changing and publishing.
  bool edit(const std::shared_ptr<PhoneJob>& job, const std::function<void(PhoneJob&)>& change);
  void flushSoon();
  void changed(const QString& jobId);
  void scheduleViews();
  void emitEvent(PhoneJobEvent event);
  void announceEnding(const PhoneJob& job);
  // Writes a new job, writes jobs.json and wakes it.
  QCoro::Task<void> storeNew(std::shared_ptr<PhoneJob> job);
  std::vector<PhoneJobView> currentViews() const;

  // Endings every step may reach.
  void fail(const std::shared_ptr<PhoneJob>& job, sync::WireJobErrorCode code);
  void becomeReady(const std::shared_ptr<PhoneJob>& job, const sync::ResultManifest& manifest);
  // The 1-based place of a queued job in the desktop queue.
  qint64 queuePositionOf(const PhoneJob& job) const;
  // Whether any file of the job came from the phone.
  bool wasUploaded(const PhoneJob& job) const;

  // Long polls.
  QCoro::Task<bool> waitForChange(QString jobId, std::chrono::milliseconds limit);
  void endLongPolls();

 private:
  struct Wire {
    PhoneJobState state;
    std::optional<QString> stage;
    std::optional<qint64> queuePos;
    std::optional<QString> errorCode;
    std::optional<QString> resultSha256;
    double pct;
    std::optional<qint64> etaSec;
    std::optional<QString> activeChapterId;
    bool operator==(const Wire&) const = default;
  };
  static Wire wireOf(const PhoneJob& job);
  void deferTouch(const std::shared_ptr<PhoneJob>& job);
  void stateChanged(const std::shared_ptr<PhoneJob>& job, PhoneJobState previous);

  QObject& context_;
  std::function<void(const std::vector<PhoneJobView>&)> views_;
  std::function<void(const PhoneJobEvent&)> events_;
  bool viewsScheduled_ = false;
  std::unique_ptr<clock::ClockTimer> flushTimer_;
  std::map<QString, std::unique_ptr<clock::ClockTimer>> touchTimers_;
  std::map<QString, async::Promise<std::monostate>> pollWaiters_;
};

}  // namespace vn::phoneengine
