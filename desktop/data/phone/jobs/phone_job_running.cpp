// Running phone jobs through the desktop transcription queue and judging
// how they end: one drive per job hands the book to the queue; every change
// of the queue judges the job again, copies its progress, and when the run
// ends checks the book's coverage to make the job ready, wait for a model,
// fail it with a code or retry it 30 s later (at most 3 times).
#include "desktop/data/phone/jobs/phone_job_running.h"

#include "desktop/data/phone/jobs/book_matcher.h"
#include "desktop/data/phone/jobs/phone_job_core.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/result_snapshots.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/util/clock/clock.h"

#include <QMetaObject>

#include <cmath>
#include <limits>

namespace vn::phoneengine {

using transcription::EnqueueResult;
using transcription::JobState;

namespace {

// Shared by the plain retry and by the resume after a guard park; both use retryTimers_, so a job
// has one such wait at a time.
constexpr qint64 kRetryMs = 30'000;
// How long a job may be missing from the queue before its book's coverage is checked.
constexpr qint64 kVanishMs = 30'000;
constexpr qint64 kModelTickMs = 600'000;
constexpr qint64 kModelWaitLimitMs = 86'400'000;
// Longer than kVanishMs, so a job whose queue entry went with the cancel still finds the mark when
// its own 30 s are over.
constexpr qint64 kCancellingMs = 60'000;
constexpr qint64 kEtaEveryMs = 1'000;
// One budget, counted in engineRetries, for plain retries and the park resume together.
constexpr int kMaxRetries = 3;
constexpr int kMaxVanishRechecks = 3;

}  // namespace

// Whatever code ends a job, the ended event brings it to untrack, so the steps below that fail a
// job don't clear the tables themselves.
PhoneJobRunning::PhoneJobRunning(PhoneJobCore& core) : core_(core) {
  core.stepEvents.ended.listen([this](const PhoneJob& job) { untrack(job); });
}

PhoneJobRunning::~PhoneJobRunning() = default;

void PhoneJobRunning::listen() {
  if (!core_.parts.queue.listenLive) return;
  const auto run = core_.liveness.run();
  // The callback keeps its own copy of run and asks it before it touches this.
  liveSubscription_ = core_.parts.queue.listenLive([this, run](const PhoneQueueHooks::States& states) {
    if (!run.ended()) onLive(states);
  });
}

void PhoneJobRunning::stop() {
  liveSubscription_.reset();
  vanishTimers_.clear();
  modelWaitTimers_.clear();
  retryTimers_.clear();
  cancellingBooks_.clear();
  // Drives still waiting at the gate wake up here and then leave by their own checks, instead of
  // staying suspended.
  judgingGate_.complete({});
}

void PhoneJobRunning::forgetChapters(const QString& bookId) { chapterIdCache_.erase(bookId); }

// ---- timers and predicates

void PhoneJobRunning::startTimer(Timers& table, const QString& key, qint64 ms, std::function<void()> fire) {
  if (core_.disposed) return;
  // Starting a key that is already in the table reuses its timer and sets it again, so a key has
  // at most one pending shot.
  auto& timer = table[key];
  if (!timer) timer = core_.parts.clock->createTimer();
  // The shot keeps a pointer to the table, so table has to be a member of this object and not a
  // local.
  Timers* owner = &table;
  timer->start(std::chrono::milliseconds(ms), [owner, key, fire = std::move(fire)] {
    // The clock lets a shot destroy its own timer; what the shot needs is
    // copied first.
    const QString mine = key;
    const auto call = fire;
    // The entry goes before the call. A key in the table thus means a shot is still to come, which
    // judgeOnce relies on for vanishTimers_, and the call can start the same key again.
    owner->erase(mine);
    call();
  });
}

void PhoneJobRunning::stopTimer(Timers& table, const QString& key) { table.erase(key); }

// A job counts as tracked while it is live and its book is in the library. The steps below
// dereference desktopBookId without a check because this predicate has tested it.
bool PhoneJobRunning::isTracked(const PhoneJob& job) {
  return (job.state == PhoneJobState::queued || job.state == PhoneJobState::processing) && job.desktopBookId &&
         job.bookInsertedAtMs && !job.pendingInsert;
}

bool PhoneJobRunning::isTerminalState(const JobState& state) {
  return state.done || state.isFailed() || state.stage == transcription::job_stage::kAwaitsRedo;
}

// Tells the engine's own stop from a user's pause: both have the paused stage, and the error text
// alone separates them.
bool PhoneJobRunning::isGuardPark(const JobState& state) {
  return state.stage == transcription::job_stage::kPaused && state.error == u"transcription_engine_unhealthy";
}

bool PhoneJobRunning::stopping() const { return core_.disposed || (core_.parts.queue.quitting && core_.parts.queue.quitting()); }

bool PhoneJobRunning::modelExpired(const PhoneJob& job) const {
  return job.waitingModelSinceMs && core_.now() - *job.waitingModelSinceMs >= kModelWaitLimitMs;
}

// Called again after a wait, since the job may have been cancelled, ended or removed meanwhile. A
// null result means there is nothing left to do for it.
std::shared_ptr<PhoneJob> PhoneJobRunning::tracked(const QString& jobId) const {
  if (core_.disposed) return nullptr;
  auto job = core_.parts.store->job(jobId);
  return job && isTracked(*job) ? job : nullptr;
}

// A missing hook and a book the queue doesn't list give the same answer, nullopt.
std::optional<JobState> PhoneJobRunning::queueStateOf(const QString& bookId) const {
  if (!core_.parts.queue.currentJobs) return std::nullopt;
  const auto states = core_.parts.queue.currentJobs();
  const auto found = states.find(bookId);
  if (found == states.end()) return std::nullopt;
  return found->second;
}

// ---- drive

void PhoneJobRunning::drive(const QString& jobId) {
  if (core_.disposed) return;
  if (!core_.parts.queue.enqueue) {
    // Without the desktop queue a job stays queued where the phone sees it;
    // the log says so once.
    if (!queueMissingNoted_) {
      queueMissingNoted_ = true;
      core_.report(QStringLiteral("phone.jobs.enqueue"), std::make_exception_ptr(std::logic_error("no queue")),
             QStringLiteral("no transcription queue"));
    }
    return;
  }
  // A second drive during the first only leaves a mark. Five calls in that time still give one
  // more pass, not five.
  if (driving_.count(jobId)) {
    redrive_.insert(jobId);
    return;
  }
  driving_.insert(jobId);
  core_.detachTask(runDrive(jobId));
}

QCoro::Task<void> PhoneJobRunning::runDrive(QString jobId) {
  const auto run = core_.liveness.run();
  try {
    auto once = driveOnce(jobId);
    co_await std::move(once);
  } catch (...) {
    if (!run.ended()) core_.report(QStringLiteral("phone.jobs.enqueue"), std::current_exception());
  }
  if (run.ended()) co_return;
  // Erased before driving again; otherwise drive would see the job as still driving and only set
  // the mark once more.
  driving_.erase(jobId);
  if (redrive_.erase(jobId) && !core_.disposed) drive(jobId);
}

QCoro::Task<bool> PhoneJobRunning::driveOnce(QString jobId) {
  const auto run = core_.liveness.run();
  // Holds the drive back until openJudging has let the queue restore its jobs, so that the state
  // read below is not one from before the restore.
  auto gate = judgingGate_.wait();
  co_await std::move(gate);
  if (run.ended()) co_return false;
  auto job = tracked(jobId);
  if (!job || core_.fallingBack.count(jobId)) co_return false;
  const QString bookId = *job->desktopBookId;

  // The mark is used up by this drive, whatever comes next. Only a drive that the park timer
  // prepared is charged for a resume.
  const bool armed = parkResumeArmed_.erase(jobId) > 0;
  const auto state = queueStateOf(bookId);
  const bool parked = state && isGuardPark(*state);
  // An ending or park that the queue still shows belongs to the previous run. Noting it as judged
  // keeps judgeOnce from taking it for the result of the run started below.
  if (state && (isTerminalState(*state) || parked)) judgedStates_[jobId] = *state;
  if (parked && armed && !spendParkResume(job)) co_return false;
  if (core_.disposed) co_return false;

  // Keeps judgeOnce off the job until the queue has answered, because the state seen in between
  // may be the old one.
  enqueuing_.insert(jobId);
  // A requested redo is begun only when no run of the book is under way: the queue either doesn't
  // list it or shows it as ended.
  if (job->redoChapters && !job->redoChapters->empty() && !job->redoBegun && (!state || isTerminalState(*state)) &&
      core_.stepEvents.redoDue) {
    auto redoing = core_.stepEvents.redoDue(jobId);
    co_await std::move(redoing);
    if (run.ended()) co_return false;
    if (core_.disposed || !tracked(jobId)) {
      enqueuing_.erase(jobId);
      co_return false;
    }
  }
  // Stays empty when the call throws, which leads to the last branch below: coverage check, then
  // retry.
  std::optional<EnqueueResult> answer;
  bool liftedPause = false;
  try {
    if (parked) {
      if (!core_.parts.queue.resumeTranscription) throw std::logic_error("no queue");
      auto resuming = core_.parts.queue.resumeTranscription(bookId);
      answer = co_await std::move(resuming);
    } else {
      if (!core_.parts.queue.enqueue) throw std::logic_error("no queue");
      auto enqueueing = core_.parts.queue.enqueue(bookId);
      answer = co_await std::move(enqueueing);
      if (!run.ended() && answer == EnqueueResult::pausedByUser && !stopping() && core_.parts.queue.resumeTranscription) {
        // A phone's job lifts the desktop user's pause on the book; the
        // pause is given back if the job is cancelled.
        auto resuming = core_.parts.queue.resumeTranscription(bookId);
        answer = co_await std::move(resuming);
        liftedPause = true;
      }
    }
  } catch (...) {
    if (!run.ended()) core_.report(QStringLiteral("phone.jobs.enqueue"), std::current_exception());
    answer.reset();
  }
  if (run.ended()) co_return false;
  enqueuing_.erase(jobId);
  if (core_.disposed) co_return false;
  // Read from the store rather than through tracked, because a job cancelled during the wait still
  // needs the clean-up below.
  job = core_.parts.store->job(jobId);
  if (!job) co_return false;
  if (!isTracked(*job)) {
    // The cancel came while the enqueue was under way, so the run has now started for a job that
    // is over. It is marked as the engine's own first, then ended or handed on like any other.
    if (answer == EnqueueResult::enqueued && job->state == PhoneJobState::cancelled) {
      job->startedByEngine = true;
      if (liftedPause) job->resumedPcPause = true;
      auto writing = core_.parts.store->flush();
      Q_UNUSED(writing);
      cancelOwnTranscription(job);
    }
    co_return false;
  }
  if (answer == EnqueueResult::enqueued) {
    // Ownership is recorded only for a run this call started, and flushed before the first judge.
    // When nothing changes, the write is skipped.
    if (!job->startedByEngine || (liftedPause && !job->resumedPcPause)) {
      job->startedByEngine = true;
      if (liftedPause) job->resumedPcPause = true;
      auto writing = core_.parts.store->flush();
      co_await std::move(writing);
      if (run.ended()) co_return false;
    }
    seenInQueue_.insert(jobId);
    scheduleJudge(jobId);
  } else if (answer == EnqueueResult::alreadyInFlight) {
    // The run was there before this job, so the job follows it without claiming startedByEngine.
    seenInQueue_.insert(jobId);
    scheduleJudge(jobId);
  } else if (answer == EnqueueResult::pausedByUser) {
    preparing(job);
    scheduleJudge(jobId);
  } else if (answer == EnqueueResult::ownedByDesktop) {
    core_.report(QStringLiteral("phone.jobs.enqueue"), std::make_exception_ptr(std::logic_error("enqueue")),
           QStringLiteral("ownedByDesktop"));
    // Fails at once, with no retry and no coverage check.
    core_.fail(job, sync::WireJobErrorCode::engineFailed);
    auto writing = core_.parts.store->flush();
    co_await std::move(writing);
  } else if (!stopping()) {
    // The book may already be fully transcribed, so coverage is looked at before a retry is spent.
    auto checking = coverageOrRetry(jobId);
    co_await std::move(checking);
  }
  co_return true;
}

// ---- judging

void PhoneJobRunning::scheduleJudge(const QString& jobId) {
  // Calls before the opening can be dropped, because openJudging schedules the tracked jobs
  // itself.
  if (!judgingOpen_ || core_.disposed) return;
  if (judging_.count(jobId)) {
    rejudge_.insert(jobId);
    return;
  }
  judging_.insert(jobId);
  core_.detachTask(judgeLoop(jobId));
}

QCoro::Task<void> PhoneJobRunning::judgeLoop(QString jobId) {
  const auto run = core_.liveness.run();
  try {
    do {
      // Cleared before judging, not after: a change that arrives during judgeOnce sets the mark
      // again and causes another round.
      rejudge_.erase(jobId);
      auto judging = judgeOnce(jobId);
      co_await std::move(judging);
      if (run.ended()) co_return;
    } while (rejudge_.count(jobId) && !core_.disposed);
  } catch (...) {
    if (run.ended()) co_return;
    core_.report(QStringLiteral("phone.jobs.judge"), std::current_exception());
  }
  judging_.erase(jobId);
}

QCoro::Task<void> PhoneJobRunning::judgeOnce(QString jobId) {
  auto job = tracked(jobId);
  if (!job || enqueuing_.count(jobId) || core_.fallingBack.count(jobId)) co_return;
  const QString bookId = *job->desktopBookId;
  const auto state = queueStateOf(bookId);
  // The limit doesn't stop a run that is under way: a model that arrived late may still finish the
  // book.
  if ((!state || !state->running) && modelExpired(*job)) {
    core_.fail(job, sync::WireJobErrorCode::modelMissing);
    co_return;
  }
  // A job missing from the queue is handled by how it got there: a pending timer means wait, a
  // finished one means judge the vanishing, a start-up mark means check coverage. A job that was
  // seen earlier starts the 30 s wait, and one not yet seen is left to its drive.
  if (!state) {
    if (vanishTimers_.count(jobId)) co_return;
    if (vanishDue_.erase(jobId)) {
      auto judging = judgeVanished(jobId);
      co_await std::move(judging);
    } else if (bootChecks_.erase(jobId)) {
      auto checking = bootCoverage(jobId);
      co_await std::move(checking);
    } else if (seenInQueue_.count(jobId)) {
      startVanish(job);
    }
    co_return;
  }
  // The book is listed, so an earlier disappearance no longer counts.
  stopVanish(job);
  bootChecks_.erase(jobId);
  if (const auto judged = judgedStates_.find(jobId); judged != judgedStates_.end()) {
    // A failed run stays listed while the 30 s retry wait goes on, and other books' changes judge
    // this job again. Without this check three such changes would use up all 3 retries.
    if (judged->second == *state) co_return;
    // The queue moved on: a later state equal to the stale one is a new run's.
    judgedStates_.erase(judged);
  }
  seenInQueue_.insert(jobId);
  if (!isTerminalState(*state)) modelRetry_.erase(jobId);

  if (state->stage == transcription::job_stage::kPaused) {
    leaveModelWait(job);
    // While a drive is under way the park is left to it. Otherwise the first park arms a resume,
    // and a park after that resume fails the job.
    if (isGuardPark(*state) && !driving_.count(jobId)) {
      if (job->parkResumed) {
        core_.fail(job, sync::WireJobErrorCode::engineFailed);
        co_return;
      }
      preparing(job);
      if (!stopping()) armParkResume(job, *state);
      co_return;
    }
    if (job->resumedPcPause && !isGuardPark(*state)) {
      // The user paused the book again: the pause is theirs now.
      job->resumedPcPause = false;
      // The run is no longer claimed as the engine's own, along with the pause.
      job->startedByEngine = false;
      auto writing = core_.parts.store->flush();
      Q_UNUSED(writing);
    }
    preparing(job);
    co_return;
  }
  if (state->waitingForModel || state->stage == transcription::job_stage::kWaitingForModel) {
    if (core_.parts.queue.modelDownloading && core_.parts.queue.modelDownloading(state->model)) {
      // No redrive: the queue still holds the book and goes on by itself once the model is there.
      toWaitingModel(job, false);
    } else {
      preparing(job);
    }
    co_return;
  }
  if (state->running) {
    auto runningStep = running(jobId, *state);
    co_await std::move(runningStep);
    co_return;
  }
  if (state->stage != transcription::job_stage::kQueued) {
    if (isTerminalState(*state)) {
      auto ending = terminal(jobId, *state);
      co_await std::move(ending);
    }
    co_return;
  }
  leaveModelWait(job);
  // A job that has already been processing is shown as preparing instead of falling back to a
  // queue position.
  if (job->state == PhoneJobState::processing) {
    preparing(job);
  } else {
    core_.edit(job, [this](PhoneJob& j) {
      j.stage.reset();
      j.queuePos = core_.queuePositionOf(j);
    });
  }
}

// ---- running and preparing

void PhoneJobRunning::preparing(const std::shared_ptr<PhoneJob>& job) {
  // moveTo runs only on a real change of state, so repeated calls just refresh the stage. The
  // start of a model wait is left as it is.
  core_.edit(job, [this](PhoneJob& j) {
    if (j.state != PhoneJobState::processing) j.moveTo(PhoneJobState::processing, core_.now());
    j.stage = QStringLiteral("preparing");
    j.etaSec.reset();
  });
}

QCoro::Task<std::optional<QString>> PhoneJobRunning::chapterIdOf(QString bookId, int chapterIndex) {
  const auto run = core_.liveness.run();
  // An index missing from the cached book leads to a fresh read of all its chapters, which
  // replaces the cached ones.
  if (const auto book = chapterIdCache_.find(bookId); book != chapterIdCache_.end()) {
    if (const auto id = book->second.find(chapterIndex); id != book->second.end()) co_return std::optional<QString>(id->second);
  }
  if (!core_.parts.matcher) co_return std::nullopt;
  auto reading = core_.parts.matcher->pcChaptersOf(bookId);
  const std::vector<PcChapter> chapters = co_await std::move(reading);
  if (run.ended() || chapters.empty()) co_return std::nullopt;
  auto& cache = chapterIdCache_[bookId];
  cache.clear();
  for (const auto& chapter : chapters) cache[chapter.chapterIndex] = chapter.chapter.chapterId;
  if (const auto id = cache.find(chapterIndex); id != cache.end()) co_return std::optional<QString>(id->second);
  co_return std::nullopt;
}

QCoro::Task<void> PhoneJobRunning::running(QString jobId, JobState state) {
  const auto run = core_.liveness.run();
  const QString& stage = state.stage;
  // The two sets differ on purpose of use: transcribing picks the shown stage and the time left,
  // follows decides whether progress counts. Decode moves the percentage but is shown as
  // preparing; the stage named transcribing leaves the percentage alone.
  const bool transcribing = stage == u"transcribe" || stage == u"transcribing" || stage == u"chapter_error";
  const bool follows = stage == u"transcribe" || stage == u"decode" || stage == u"chapter_error";
  auto job = tracked(jobId);
  if (!job) co_return;
  const QString bookId = *job->desktopBookId;
  std::optional<QString> chapterId;
  if (state.activeChapterIdx) {
    auto finding = chapterIdOf(bookId, *state.activeChapterIdx);
    chapterId = co_await std::move(finding);
    if (run.ended()) co_return;
  }
  // Starts from the last known value, so a skipped, failed or empty answer keeps it.
  std::optional<qint64> eta = job->etaSec;
  if (transcribing) {
    const auto asked = etaAskedAtMs_.find(jobId);
    if (asked == etaAskedAtMs_.end() || !job->etaSec || core_.now() - asked->second >= kEtaEveryMs) {
      // Noted before the wait, so a slow answer counts against the one-second spacing. A job with
      // no estimate yet asks again without that spacing.
      etaAskedAtMs_[jobId] = core_.now();
      if (core_.parts.queue.liveEta) {
        try {
          auto asking = core_.parts.queue.liveEta(bookId);
          const auto left = co_await std::move(asking);
          if (run.ended()) co_return;
          // At least one minute is reported: 12 s left becomes 60, while 95 s stays 95.
          if (left) eta = std::max<qint64>(60, std::chrono::duration_cast<std::chrono::seconds>(*left).count());
        } catch (...) {
          if (run.ended()) co_return;
          core_.report(QStringLiteral("phone.jobs.eta"), std::current_exception());
        }
      }
    }
  } else {
    eta.reset();
  }
  job = tracked(jobId);
  if (!job) co_return;
  core_.edit(job, [&](PhoneJob& j) {
    if (j.state != PhoneJobState::processing) j.moveTo(PhoneJobState::processing, core_.now());
    j.stage = transcribing ? QStringLiteral("transcribing") : QStringLiteral("preparing");
    j.activeChapterId = chapterId;
    j.etaSec = eta;
    j.waitingModelSinceMs.reset();
    const double raw = state.progress * 100;
    // A progress of 0.4567 gives 45.67 and is stored as 45.7. Only a higher value replaces pct, so
    // a stage that starts over doesn't move the phone's bar back. A pct that is not finite is
    // replaced by any valid value.
    if (follows && std::isfinite(raw)) {
      const double tenth = std::round(std::clamp(raw, 0.0, 100.0) * 10) / 10;
      if (tenth > j.pct || !std::isfinite(j.pct)) j.pct = tenth;
    }
  });
  stopModelWait(jobId);
}

// ---- queue position, model wait, park resume

void PhoneJobRunning::toWaitingModel(const std::shared_ptr<PhoneJob>& job, bool redrive) {
  if (modelExpired(*job)) {
    core_.fail(job, sync::WireJobErrorCode::modelMissing);
    return;
  }
  // Only the start of the wait is flushed at once, since the 24 h are counted from it; later calls
  // keep that first time.
  const bool begins = !job->waitingModelSinceMs;
  core_.edit(job, [this](PhoneJob& j) {
    if (j.state != PhoneJobState::queued) j.moveTo(PhoneJobState::queued, core_.now());
    j.stage = QStringLiteral("waiting_model");
    j.queuePos = core_.queuePositionOf(j);
    if (!j.waitingModelSinceMs) j.waitingModelSinceMs = core_.now();
  });
  if (begins) {
    auto writing = core_.parts.store->flush();
    Q_UNUSED(writing);
  }
  // Set when the queue has given the book up, so the tick must enqueue it again. When the queue
  // itself waits for the model, the tick only watches the limit.
  if (redrive) {
    modelRetry_.insert(job->jobId);
  } else {
    modelRetry_.erase(job->jobId);
  }
  // A running tick is left alone; if each judge restarted it, frequent queue changes could push
  // the 600 s ahead without end.
  if (!core_.disposed && !modelWaitTimers_.count(job->jobId)) {
    const QString jobId = job->jobId;
    startTimer(modelWaitTimers_, jobId, kModelTickMs, [this, jobId] { modelTick(jobId); });
  }
}

void PhoneJobRunning::modelTick(const QString& jobId) {
  const auto job = tracked(jobId);
  if (!job || !job->waitingModelSinceMs) {
    stopModelWait(jobId);
    return;
  }
  // The wait goes on: the tick comes again in 600 s.
  startTimer(modelWaitTimers_, jobId, kModelTickMs, [this, jobId] { modelTick(jobId); });
  // An unbroken wait reaches the limit at about the 144th tick: 86,400 s divided by 600 s.
  if (modelExpired(*job)) {
    const auto state = queueStateOf(*job->desktopBookId);
    if (!state || !state->running) core_.fail(job, sync::WireJobErrorCode::modelMissing);
    return;
  }
  if (modelRetry_.count(jobId)) drive(jobId);
}

// Ends the ticking but keeps waitingModelSinceMs; leaveModelWait clears that too, so a later wait
// gets a full 24 h.
void PhoneJobRunning::stopModelWait(const QString& jobId) {
  stopTimer(modelWaitTimers_, jobId);
  modelRetry_.erase(jobId);
}

void PhoneJobRunning::leaveModelWait(const std::shared_ptr<PhoneJob>& job) {
  stopModelWait(job->jobId);
  if (job->waitingModelSinceMs) {
    job->waitingModelSinceMs.reset();
    auto writing = core_.parts.store->flush();
    Q_UNUSED(writing);
  }
}

void PhoneJobRunning::armParkResume(const std::shared_ptr<PhoneJob>& job, const JobState& state) {
  const QString jobId = job->jobId;
  // Noted as judged so that further changes with the same park neither restart the 30 s nor judge
  // it again.
  judgedStates_[jobId] = state;
  parkResumeArmed_.insert(jobId);
  stopTimer(retryTimers_, jobId);
  startTimer(retryTimers_, jobId, kRetryMs, [this, jobId] { drive(jobId); });
}

bool PhoneJobRunning::spendParkResume(const std::shared_ptr<PhoneJob>& job) {
  if (stopping()) return false;
  // Allowed once while parkResumed is set, and only within the common budget. With 2 retries used
  // the resume is the third; with 3 used the job fails.
  if (!job->parkResumed && job->engineRetries < kMaxRetries) {
    job->parkResumed = true;
    ++job->engineRetries;
    auto writing = core_.parts.store->flush();
    Q_UNUSED(writing);
    return true;
  }
  core_.fail(job, sync::WireJobErrorCode::engineFailed);
  auto writing = core_.parts.store->flush();
  Q_UNUSED(writing);
  return false;
}

// ---- vanished jobs

void PhoneJobRunning::startVanish(const std::shared_ptr<PhoneJob>& job) {
  if (core_.disposed) return;
  // With the book out of the queue there is no park left to resume, so the drive planned for it is
  // dropped.
  if (parkResumeArmed_.erase(job->jobId)) stopTimer(retryTimers_, job->jobId);
  // Stored with the job, so that after a restart openJudging knows the wait had already begun.
  job->vanishedAtMs = core_.now();
  auto writing = core_.parts.store->flush();
  Q_UNUSED(writing);
  armVanish(job->jobId);
}

void PhoneJobRunning::armVanish(const QString& jobId) {
  startTimer(vanishTimers_, jobId, kVanishMs, [this, jobId] {
    // The mark tells judgeOnce that the wait has run out; the judging itself goes through
    // scheduleJudge, so it can't overlap another judge of this job.
    vanishDue_.insert(jobId);
    scheduleJudge(jobId);
  });
}

void PhoneJobRunning::stopVanish(const std::shared_ptr<PhoneJob>& job) {
  stopTimer(vanishTimers_, job->jobId);
  vanishDue_.erase(job->jobId);
  vanishRechecks_.erase(job->jobId);
  // Flushed only if a time was set, since judgeOnce comes here each time the book is listed.
  if (job->vanishedAtMs) {
    job->vanishedAtMs.reset();
    auto writing = core_.parts.store->flush();
    Q_UNUSED(writing);
  }
}

QCoro::Task<void> PhoneJobRunning::judgeVanished(QString jobId) {
  const auto run = core_.liveness.run();
  auto job = tracked(jobId);
  if (!job) co_return;
  const QString bookId = *job->desktopBookId;
  if (cancellingBooks_.count(bookId)) {
    // The engine itself cancelled the book for another phone job: queue it again.
    stopVanish(job);
    // Forgotten until the queue takes it again, so a judge before that doesn't start a new vanish
    // wait.
    seenInQueue_.erase(jobId);
    drive(jobId);
    co_return;
  }
  // Finished work can leave the queue as well, so coverage decides whether the job is ready or was
  // cancelled.
  auto checking = checkCoverage(job);
  const SnapshotOutcome outcome = co_await std::move(checking);
  if (run.ended()) co_return;
  job = tracked(jobId);
  if (!job) co_return;
  // The book came back to the queue during the check, so its state there counts and the outcome is
  // dropped.
  if (queueStateOf(bookId)) {
    stopVanish(job);
    scheduleJudge(jobId);
    co_return;
  }
  if (outcome.transient) {
    // The first and second transient outcomes each wait another 30 s; the third fails the job.
    if (++vanishRechecks_[jobId] < kMaxVanishRechecks) {
      armVanish(jobId);
    } else {
      vanishRechecks_.erase(jobId);
      core_.fail(job, sync::WireJobErrorCode::engineFailed);
    }
    co_return;
  }
  vanishRechecks_.erase(jobId);
  // Redo is not allowed here: the book was taken out of the queue, and driving it would put it
  // back.
  if (!settle(job, outcome, false)) core_.fail(job, sync::WireJobErrorCode::cancelledOnPc);
}

// ---- start-up

QCoro::Task<void> PhoneJobRunning::openJudging() {
  const auto run = core_.liveness.run();
  if (core_.parts.queue.transcriptionRestored) {
    try {
      auto restoring = core_.parts.queue.transcriptionRestored();
      co_await std::move(restoring);
    } catch (...) {
      // The queue's own restore failed; judging opens all the same.
      diagnostics::ignoreFailure("phone.jobs.queueRestore");
    }
  }
  // Checked after the wait, so of two overlapping calls only the first to get here opens judging.
  if (run.ended() || core_.disposed || judgingOpen_) co_return;
  // Set before the gate opens, because the drives it wakes call scheduleJudge, which drops calls
  // while judging is closed.
  judgingOpen_ = true;
  judgingGate_.complete({});
  core_.stepEvents.judgingOpened();
  const auto states = core_.parts.queue.currentJobs ? core_.parts.queue.currentJobs() : PhoneQueueHooks::States{};
  std::vector<QString> jobs;
  for (const auto& job : core_.parts.store->jobs()) {
    if (!isTracked(*job)) continue;
    if (!states.count(*job->desktopBookId)) {
      // The wait began in an earlier session and isn't repeated. Other unlisted jobs get a
      // coverage check first, in case the book is already complete.
      if (job->vanishedAtMs) {
        vanishDue_.insert(job->jobId);
      } else {
        bootChecks_.insert(job->jobId);
      }
    }
    jobs.push_back(job->jobId);
  }
  // Started after the loop, so the marks of all jobs are in place before the first judge runs.
  for (const QString& jobId : jobs) scheduleJudge(jobId);
}

QCoro::Task<void> PhoneJobRunning::bootCoverage(QString jobId) {
  const auto run = core_.liveness.run();
  auto job = tracked(jobId);
  if (!job) co_return;
  auto checking = checkCoverage(job);
  const SnapshotOutcome outcome = co_await std::move(checking);
  if (run.ended()) co_return;
  job = tracked(jobId);
  if (!job) co_return;
  // Without a usable result or a final error the job is simply put into the queue again.
  if (!settle(job, outcome)) drive(jobId);
}

void PhoneJobRunning::onLive(const PhoneQueueHooks::States& states) {
  if (!judgingOpen_ || core_.disposed) return;
  // All tracked jobs are judged, not only those in states; each judge reads the queue afresh, so
  // it works with the newest state.
  for (const auto& job : core_.parts.store->jobs()) {
    if (isTracked(*job)) scheduleJudge(job->jobId);
  }
  core_.stepEvents.queueChanged(states);
}

// ---- coverage and endings

QCoro::Task<SnapshotOutcome> PhoneJobRunning::checkCoverage(std::shared_ptr<PhoneJob> job, std::optional<QString> runModelId) {
  // Without snapshots the outcome is incomplete and has no manifest, so settle leaves the decision
  // to its caller.
  if (!core_.parts.snapshots) co_return SnapshotOutcome{true, CoverageVerdict::incomplete, std::nullopt};
  auto taking = core_.parts.snapshots->take(std::move(job), std::move(runModelId));
  co_return co_await std::move(taking);
}

// True means the job has been dealt with, as ready, failed or driven again. False means coverage
// settled nothing and the caller must choose.
bool PhoneJobRunning::settle(const std::shared_ptr<PhoneJob>& job, const SnapshotOutcome& outcome, bool mayRedo) {
  if (!outcome.manifest) {
    if (outcome.verdict == CoverageVerdict::bookGone) {
      core_.fail(job, sync::WireJobErrorCode::bookDeletedOnPc);
      return true;
    }
    // Complete coverage without a manifest leaves nothing to hand to the phone.
    if (outcome.verdict == CoverageVerdict::complete) {
      core_.fail(job, sync::WireJobErrorCode::engineFailed);
      return true;
    }
    return false;
  }
  // Full coverage here is still the text from before the redo. The job is driven so that driveOnce
  // can begin it, instead of delivering the old text.
  if (job->redoChapters && !job->redoChapters->empty() && !job->redoBegun) {
    if (mayRedo) {
      drive(job->jobId);
      return true;
    }
    // The redo is given up and its list emptied, and the job becomes ready with the text that
    // exists.
    job->redoBegun = true;
    job->redoChapters = std::vector<qint64>{};
  }
  core_.becomeReady(job, *outcome.manifest);
  return true;
}

QCoro::Task<void> PhoneJobRunning::terminal(QString jobId, JobState state) {
  const auto run = core_.liveness.run();
  // Noted before the coverage wait, so queue changes during it don't handle the same ending twice.
  judgedStates_[jobId] = state;
  auto job = tracked(jobId);
  if (!job) co_return;
  auto checking = checkCoverage(job, whisper::engineModelId(state.model));
  const SnapshotOutcome outcome = co_await std::move(checking);
  if (run.ended()) co_return;
  job = tracked(jobId);
  // Coverage comes before the error: a run that ended badly may still have left the book complete.
  if (!job || settle(job, outcome)) co_return;
  const QString error = state.error.value_or(QString());
  if (error == u"model_download_failed" || error == u"model_unavailable") {
    toWaitingModel(job, true);
  } else if (error.startsWith(u"low_disk_space:")) {
    core_.fail(job, sync::WireJobErrorCode::storageFull);
  } else if (error == u"Book not found") {
    core_.fail(job, sync::WireJobErrorCode::bookDeletedOnPc);
  } else if (state.compatibleCopySuggested) {
    core_.fail(job, sync::WireJobErrorCode::audioUnreadable);
  } else {
    // Also reached when a run reports done but the coverage is incomplete.
    retry(job);
  }
}

QCoro::Task<void> PhoneJobRunning::coverageOrRetry(QString jobId) {
  const auto run = core_.liveness.run();
  auto job = tracked(jobId);
  if (!job) co_return;
  auto checking = checkCoverage(job);
  const SnapshotOutcome outcome = co_await std::move(checking);
  // A shutdown during the check costs the job no retry.
  if (run.ended() || stopping()) co_return;
  job = tracked(jobId);
  if (!job || settle(job, outcome)) co_return;
  retry(job);
}

void PhoneJobRunning::retry(const std::shared_ptr<PhoneJob>& job) {
  // Three calls raise the count to 1, 2 and 3 and each plan a drive; the fourth fails the job.
  if (job->engineRetries >= kMaxRetries) {
    core_.fail(job, sync::WireJobErrorCode::engineFailed);
    return;
  }
  ++job->engineRetries;
  auto writing = core_.parts.store->flush();
  Q_UNUSED(writing);
  const QString jobId = job->jobId;
  stopTimer(retryTimers_, jobId);
  startTimer(retryTimers_, jobId, kRetryMs, [this, jobId] { drive(jobId); });
}

void PhoneJobRunning::untrack(const PhoneJob& job) {
  const QString& jobId = job.jobId;
  // driving_, judging_ and enqueuing_ are not touched here: the coroutines that set them are still
  // running and remove their own entries.
  stopTimer(vanishTimers_, jobId);
  stopModelWait(jobId);
  stopTimer(retryTimers_, jobId);
  seenInQueue_.erase(jobId);
  judgedStates_.erase(jobId);
  redrive_.erase(jobId);
  vanishDue_.erase(jobId);
  bootChecks_.erase(jobId);
  parkResumeArmed_.erase(jobId);
  etaAskedAtMs_.erase(jobId);
  vanishRechecks_.erase(jobId);
  if (job.desktopBookId) chapterIdCache_.erase(*job.desktopBookId);
  core_.stepEvents.untracked(job);
}

// ---- the engine's own transcription of a cancelled job

void PhoneJobRunning::markCancelling(const QString& bookId) {
  stopTimer(cancellingBooks_, bookId);
  if (core_.disposed) return;
  // The shot does nothing; the entry in the table is the mark, and it disappears with the shot
  // after 60 s.
  startTimer(cancellingBooks_, bookId, kCancellingMs, [] {});
}

void PhoneJobRunning::cancelOwnTranscription(const std::shared_ptr<PhoneJob>& job) {
  if (!job->desktopBookId) return;
  const QString bookId = *job->desktopBookId;
  std::shared_ptr<PhoneJob> heir;
  for (const auto& other : core_.parts.store->jobsForBook(bookId)) {
    if (other->jobId == job->jobId) continue;
    if (other->state != PhoneJobState::queued && other->state != PhoneJobState::processing) continue;
    // With equal creation times the later one in the list wins.
    if (!heir || other->createdAtMs >= heir->createdAtMs) heir = other;
  }
  if (heir) {
    // The newest live job of the book takes the queue job over.
    heir->startedByEngine = true;
    // The duty to give the pause back passes on with the run; otherwise it would be lost with the
    // cancelled job.
    if (job->resumedPcPause) heir->resumedPcPause = true;
    auto writing = core_.parts.store->flush();
    Q_UNUSED(writing);
    return;
  }
  const auto state = queueStateOf(bookId);
  if (state && state->chapterIdxs) return;  // a run the desktop user limited to some chapters
  const auto run = core_.liveness.run();
  // The transcription was the desktop user's before the phone job lifted the pause, so it is
  // paused again, not cancelled. If it is already paused, ended or gone, nothing is done.
  if (job->resumedPcPause) {
    if (state && state->stage != transcription::job_stage::kPaused && !isTerminalState(*state) &&
        core_.parts.queue.pauseTranscription) {
      // The lambda captures nothing and gets its values as parameters, which live in the
      // coroutine's frame. Captures would be destroyed with the temporary lambda while the
      // coroutine is still suspended.
      core_.detachTask([](PhoneJobRunning* self, async::Liveness::Run run, QString bookId) -> QCoro::Task<void> {
        try {
          auto pausing = self->core_.parts.queue.pauseTranscription(bookId);
          co_await std::move(pausing);
        } catch (...) {
          if (!run.ended()) self->core_.report(QStringLiteral("phone.jobs.pauseTranscription"), std::current_exception());
        }
      }(this, run, bookId));
    }
    return;
  }
  // Marked before the cancel is sent, so a job that loses its queue entry to it is queued again
  // and not reported as cancelled on the desktop.
  markCancelling(bookId);
  if (!core_.parts.queue.cancelTranscription) return;
  core_.detachTask([](PhoneJobRunning* self, async::Liveness::Run run, QString bookId) -> QCoro::Task<void> {
    try {
      auto cancelling = self->core_.parts.queue.cancelTranscription(bookId);
      co_await std::move(cancelling);
    } catch (...) {
      if (!run.ended()) self->core_.report(QStringLiteral("phone.jobs.cancelTranscription"), std::current_exception());
    }
  }(this, run, bookId));
}

}  // namespace vn::phoneengine
