// Running phone jobs through the desktop transcription queue and judging
// how they end: one drive per job hands the book to the queue; every change
// of the queue judges the job again, copies its progress, and when the run
// ends checks the book's coverage to make the job ready, wait for a model,
// fail it with a code or retry it 30 s later (at most 3 times). It is the
// lowest step: it calls no other, and tells the steps above it what they
// need through the core's step events.
#pragma once

#include "desktop/data/phone/jobs/phone_job.h"
#include "shared/core/util/async/promise.h"
#include "shared/features/transcription/job_state.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>

namespace vn::clock {
class ClockTimer;
}

namespace vn::phoneengine {

class PhoneJobCore;
struct SnapshotOutcome;

class PhoneJobRunning {
 public:
  explicit PhoneJobRunning(PhoneJobCore& core);
  ~PhoneJobRunning();
  PhoneJobRunning(const PhoneJobRunning&) = delete;
  PhoneJobRunning& operator=(const PhoneJobRunning&) = delete;

  // A job the engine runs: queued or processing, with its book inserted.
  static bool isTracked(const PhoneJob& job);
  static bool isTerminalState(const transcription::JobState& state);

  // Follows the desktop queue's changes from now on.
  void listen();
  // Once the queue has restored its jobs: judging opens, and every tracked
  // job is judged.
  QCoro::Task<void> openJudging();
  // The timers stop, the queue is no longer followed and waiting drives go on.
  void stop();

  // Hands a tracked job to the desktop queue.
  void drive(const QString& jobId);
  // The job ended: what was kept to run it goes.
  void untrack(const PhoneJob& job);
  // A transcription the engine started for the job is handed to another
  // live job of the book, paused again (when the engine had lifted the
  // user's pause) or cancelled.
  void cancelOwnTranscription(const std::shared_ptr<PhoneJob>& job);
  // The book's chapter ids are read again when next needed.
  void forgetChapters(const QString& bookId);

  std::shared_ptr<PhoneJob> tracked(const QString& jobId) const;
  std::optional<transcription::JobState> queueStateOf(const QString& bookId) const;
  QCoro::Task<SnapshotOutcome> checkCoverage(std::shared_ptr<PhoneJob> job, std::optional<QString> runModelId = {});

 private:
  using Timers = std::map<QString, std::unique_ptr<clock::ClockTimer>>;
  void startTimer(Timers& table, const QString& key, qint64 ms, std::function<void()> fire);
  static void stopTimer(Timers& table, const QString& key);
  static bool isGuardPark(const transcription::JobState& state);
  bool stopping() const;
  bool modelExpired(const PhoneJob& job) const;
  QCoro::Task<void> runDrive(QString jobId);
  QCoro::Task<bool> driveOnce(QString jobId);
  void scheduleJudge(const QString& jobId);
  QCoro::Task<void> judgeLoop(QString jobId);
  QCoro::Task<void> judgeOnce(QString jobId);
  void onLive(const std::map<QString, transcription::JobState>& states);
  void preparing(const std::shared_ptr<PhoneJob>& job);
  QCoro::Task<void> running(QString jobId, transcription::JobState state);
  void toWaitingModel(const std::shared_ptr<PhoneJob>& job, bool redrive);
  void modelTick(const QString& jobId);
  void stopModelWait(const QString& jobId);
  void leaveModelWait(const std::shared_ptr<PhoneJob>& job);
  void armParkResume(const std::shared_ptr<PhoneJob>& job, const transcription::JobState& state);
  bool spendParkResume(const std::shared_ptr<PhoneJob>& job);
  void startVanish(const std::shared_ptr<PhoneJob>& job);
  void armVanish(const QString& jobId);
  void stopVanish(const std::shared_ptr<PhoneJob>& job);
  QCoro::Task<void> judgeVanished(QString jobId);
  QCoro::Task<void> bootCoverage(QString jobId);
  bool settle(const std::shared_ptr<PhoneJob>& job, const SnapshotOutcome& outcome, bool mayRedo = true);
  QCoro::Task<void> terminal(QString jobId, transcription::JobState state);
  QCoro::Task<void> coverageOrRetry(QString jobId);
  void retry(const std::shared_ptr<PhoneJob>& job);
  QCoro::Task<std::optional<QString>> chapterIdOf(QString bookId, int chapterIndex);
  void markCancelling(const QString& bookId);

  PhoneJobCore& core_;
  std::set<QString> driving_, redrive_, enqueuing_, judging_, rejudge_, seenInQueue_, vanishDue_, bootChecks_,
      modelRetry_, parkResumeArmed_;
  std::map<QString, transcription::JobState> judgedStates_;
  std::map<QString, int> vanishRechecks_;
  std::map<QString, qint64> etaAskedAtMs_;
  std::map<QString, std::map<int, QString>> chapterIdCache_;
  Timers vanishTimers_, modelWaitTimers_, retryTimers_, cancellingBooks_;
  async::Promise<std::monostate> judgingGate_;
  bool judgingOpen_ = false;
  bool queueMissingNoted_ = false;
  std::shared_ptr<void> liveSubscription_;
};

}  // namespace vn::phoneengine
