// What the steps of the phone job engine share: its parts, the liveness of
// its runs, whether it was disposed, and how a change of a job is written
// and published (long polls, views, events). Each step holds this by
// reference and reaches the other steps through `steps`.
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

class PhoneJobCreation;
class PhoneJobRedo;
class PhoneJobRetention;
class PhoneJobRunning;
class PhoneJobUploads;

// The steps, for the calls one step makes into another; set by the engine
// once every step is built.
struct PhoneJobSteps {
  PhoneJobCreation* creation = nullptr;
  PhoneJobRunning* running = nullptr;
  PhoneJobRedo* redo = nullptr;
  PhoneJobRetention* retention = nullptr;
  PhoneJobUploads* uploads = nullptr;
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
  PhoneJobSteps steps;
  async::Liveness liveness;
  bool disposed = false;
  bool longPollsEnded = false;
  // Cover steps, then keep steps.
  Tracked coverSteps, keepSteps;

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
