// The edges of a session: the restore at start-up with its native-crash
// recovery, the resume of unfinished books, the user's scoped resume, the
// queue-wide pause, the idle task and the stop at quit.
#include "shared/features/transcription/transcribe_jobs_controller.h"

#include "shared/core/background/background_progress_controller.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/crash_keys.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/clock/clock.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/features/transcription/book_run_engine.h"
#include "shared/features/transcription/transcript_completeness.h"

#include <nlohmann/json.hpp>

namespace vn::transcription {

using diagnostics::AppLog;
using diagnostics::runDetached;

namespace {

// The pair loadPaused puts on the job of a book in nativeCrash_, which tells its paused entry from
// one the user paused.
constexpr char kGuardRecovered[] = "native_guard_recovered";
constexpr char kEngineUnhealthy[] = "transcription_engine_unhealthy";

// Completes `all` once `count` relays have ended.
struct Countdown {
  // Must hold the full number of relays before the first one starts: with 2, the first end leaves
  // 1 and the second reaches 0 and completes `all`.
  int left = 0;
  // Copies share one completion: stopForShutdown waits on a copy while the last relay or the timer
  // completes this one.
  async::Promise<std::monostate> all;
  void ended() {
    if (--left <= 0) all.complete(std::monostate{});
  }
};

// Takes the task by value, so the coroutine keeps it alive after the caller's vector is gone.
QCoro::Task<void> relay(QCoro::Task<void> task, std::shared_ptr<Countdown> countdown) {
  try {
    co_await std::move(task);
  } catch (...) {
    // A cancel that fails counts as ended; otherwise the quit would sit out the whole shutdown
    // wait for it.
    diagnostics::ignoreFailure("transcribe.stop.wait");
  }
  // Outside the try, so it runs after success and failure alike.
  countdown->ended();
}

QCoro::Task<void> relayPromise(async::Promise<std::monostate> promise, std::shared_ptr<Countdown> countdown) {
  co_await promise.wait();
  countdown->ended();
}

}  // namespace

// Pending books come first in their stored order, then the automatic ones, without duplicates or
// paused books. With pending [B, A], automatic [C, A] and paused [B] the result is [A, C].
QStringList pendingTranscriptionBooksToResume(const QStringList& automaticIds, const QStringList& paused,
                                              const QStringList& pending) {
  QStringList out;
  for (const QStringList* list : {&pending, &automaticIds}) {
    for (const QString& id : *list) {
      if (!paused.contains(id) && !out.contains(id)) out.append(id);
    }
  }
  return out;
}

// ---- restore ----

QCoro::Task<void> TranscribeJobsController::restoreAtBoot() {
  if (disposed_) co_return;
  // The controller can be destroyed during any co_await below, so `self` is tested after each one
  // before a member is touched.
  QPointer<TranscribeJobsController> self(this);
  if (services_.background) {
    // The desktop records no cancel or time-out actions; none are applied.
    services_.background->takePendingActionsWhere([](const background::BackgroundAction& action) {
      return action.type == background::BackgroundActionType::cancel ||
             action.type == background::BackgroundActionType::timeout;
    });
  }
  // Book id, then its recovery count and the model its guard named. Filled by the ledger update
  // and reported only after the lists are saved.
  std::vector<std::pair<QString, std::pair<qint64, QString>>> recoveries;
  // A store failure in here is logged and dropped, so the paused books are still loaded and the
  // unfinished ones still resumed.
  try {
    const QStringList storedPaused = store_.pausedBooks();
    QStringList pending = store_.pendingBooks();
    std::map<QString, QString> guards = store_.nativeStartGuards();

    // A clean stop clears every guard, so a guard of a book that was to run
    // means the last session died inside native work; any other is stale.
    // A session that ended without a crash (killed, or the power lost) did
    // not die inside native work: its running book just goes on. A paused
    // book's guard is older than that session, from a crash it recovered.
    const bool noCrash = services_.previousSessionDidNotCrash && services_.previousSessionDidNotCrash();
    // Sorts the guards three ways. After a session without a crash, a pending, unpaused book loses
    // its guard and stays pending. A pending or paused book otherwise goes to `crashed` and keeps
    // its guard. A guard whose book is in neither list is erased.
    std::vector<std::pair<QString, QString>> crashed;
    for (auto it = guards.begin(); it != guards.end();) {
      if (noCrash && pending.contains(it->first) && !storedPaused.contains(it->first)) {
        AppLog::breadcrumb("transcribe: native-start guard left by a session that ended without a crash model=" +
                           (it->second.isEmpty() ? QStringLiteral("unknown") : it->second));
        it = guards.erase(it);
      } else if (pending.contains(it->first) || storedPaused.contains(it->first)) {
        crashed.emplace_back(it->first, it->second.isEmpty() ? QStringLiteral("unknown") : it->second);
        ++it;
      } else {
        it = guards.erase(it);
      }
    }
    QStringList paused = storedPaused;
    // A crashed book moves from pending to paused, so resumeAllIncomplete does not start it again
    // and run into the same crash at every launch; it waits for the user to resume it.
    for (const auto& [bookId, modelId] : crashed) {
      if (!paused.contains(bookId)) paused.append(bookId);
      pending.removeAll(bookId);
      // Read by loadPaused, which marks the book's paused job with the recovery codes.
      nativeCrash_.insert(bookId);
      AppLog::breadcrumb("transcribe: native-start guard recovered model=" + modelId);
    }
    if (!crashed.empty()) {
      try {
        // recovered() gives no number for a crash already counted, so such a book is left out of
        // the report. The callback returns true only when at least one book was newly counted.
        const std::function<bool(NativeGuardRecoveryLedger&)> count = [&](NativeGuardRecoveryLedger& ledger) {
          for (const auto& [bookId, modelId] : crashed) {
            if (const auto n = ledger.recovered(bookId)) recoveries.emplace_back(bookId, std::make_pair(*n, modelId));
          }
          return !recoveries.empty();
        };
        co_await store_.updateNativeGuardLedger(count);
      } catch (...) {
        // Losing the count does not matter as much as the pause: the lists below are saved even
        // when the ledger cannot be.
        diagnostics::ignoreFailure("transcribe.restore.ledger");
      }
      if (!self) co_return;
    }
    // Merged rather than assigned, so books already in paused_ stay paused.
    for (const QString& bookId : paused) {
      if (!paused_.contains(bookId)) paused_.append(bookId);
    }
    // Paused is written before pending. If the session ends between the two writes, a crashed book
    // stands in both lists, and paused wins both in the guard check above and in
    // pendingTranscriptionBooksToResume.
    co_await store_.writePaused(paused_);
    if (!self) co_return;
    co_await store_.writePending(pending);
    if (!self) co_return;
    // The crashed books' guards stay, so a restart before they run again
    // finds them again; the ledger keeps it from counting them twice.
    co_await store_.writeNativeStartGuards(guards);
    if (!self) co_return;
    // Reached only when all three writes succeeded; a failure above skips the report.
    if (!recoveries.empty()) reportRecoveries(std::move(recoveries));
  } catch (...) {
    diagnostics::ignoreFailure("transcribe.restore.guards");
  }
  if (!self) co_return;
  // Must finish before the resume, which filters its candidates by paused_. It reads the store
  // again, so the filter also works when the guard recovery failed early.
  co_await loadPaused();
  if (!self) co_return;
  co_await resumeAllIncomplete();
}

void TranscribeJobsController::reportRecoveries(
    std::vector<std::pair<QString, std::pair<qint64, QString>>> recoveries) {
  // Detached, so start-up does not wait for the book lookups behind each report.
  for (const auto& [bookId, recovery] : recoveries) runDetached(reportRecovery(bookId, recovery.first, recovery.second));
}

// The arguments are copies because the coroutine outlives the vector that reportRecoveries
// iterates.
QCoro::Task<void> TranscribeJobsController::reportRecovery(QString bookId, qint64 count, QString modelId) {
  const diagnostics::TranscriptionCrashContext context = co_await crashContextFor(bookId, modelId);
  const QString text = "model=" + modelId + " recoverCount=" + QString::number(count) + " format=" +
                       context.bookFormat + " mime=" + context.bookMime +
                       " chapters=" + QString::number(context.chapterCount) + " duration=" + context.durationBucket +
                       " previousExecutionCrashed=unknown";
  diagnostics::TelemetryKeys keys = diagnostics::TelemetryKeys::object();
  keys["native_recover_model"] = modelId.toStdString();
  keys["native_recover_count"] = count;
  keys["native_recover_book_id"] = bookId.toStdString();
  keys["native_recover_book_format"] = context.bookFormat.toStdString();
  keys["native_recover_book_mime"] = context.bookMime.toStdString();
  keys["native_recover_duration_bucket"] = context.durationBucket.toStdString();
  AppLog::signal(QStringLiteral("TranscriptionNativeCrashRecovered"), text, keys);
}

QCoro::Task<void> TranscribeJobsController::loadPaused() {
  if (disposed_) co_return;
  QPointer<TranscribeJobsController> self(this);
  try {
    // Publishes one paused job for each stored book, so books left paused in an earlier session
    // show up with their progress.
    for (const QString& bookId : store_.pausedBooks()) {
      if (!paused_.contains(bookId)) paused_.append(bookId);
      double progress = 0;
      try {
        const auto checks = completeness();
        progress = co_await checks->checkpointProgress(bookId);
      } catch (...) {
        // A book whose progress cannot be read is still listed, at 0.
        progress = 0;
      }
      if (!self || disposed_) co_return;
      // Checked after the await: a job that appeared for the book in the meantime is newer than
      // the paused entry and must not be overwritten.
      if (state().job(bookId)) continue;
      JobState job;
      job.bookId = bookId;
      // The model pinned for the book comes first, then the stored choice, then multilingual when
      // no storedModel callback is set.
      job.model = store_.pinned(bookId).value_or(services_.storedModel ? services_.storedModel()
                                                                       : whisper::EngineModel::multilingual);
      job.progress = progress;
      job.stage = job_stage::kPaused;
      if (nativeCrash_.contains(bookId)) {
        job.message = QString::fromLatin1(kGuardRecovered);
        job.error = QString::fromLatin1(kEngineUnhealthy);
      }
      publish(job);
    }
  } catch (...) {
    diagnostics::ignoreFailure("transcribe.restore.paused");
  }
}

// ---- resume ----

QCoro::Task<void> TranscribeJobsController::resumeAllIncomplete() {
  // paused_ must already be loaded, since it is what keeps paused books out of the list below.
  if (disposed_ || !services_.canTranscribe) co_return;
  QPointer<TranscribeJobsController> self(this);
  try {
    QStringList automatic;
    // Without a book DAO, only the queue's own stored pending list is resumed.
    if (const auto dao = books()) {
      const std::vector<db::Book> marked = co_await dao->findAutoTranscribePendingBooks();
      if (!self) co_return;
      for (const db::Book& book : marked) automatic.append(book.id);
    }
    const QStringList ids = pendingTranscriptionBooksToResume(automatic, paused_, store_.pendingBooks());
    for (const QString& bookId : ids) {
      // One book that cannot be resumed does not hold back the others.
      try {
        // Awaited one by one, so the books are offered to the queue in the order of `ids`.
        co_await resumeIfIncomplete(bookId);
      } catch (...) {
        AppLog::breadcrumb("transcribe: resume failed (" + AppLog::errorTypeName(std::current_exception()) + ")");
      }
      if (!self || disposed_) co_return;
    }
  } catch (...) {
    diagnostics::ignoreFailure("transcribe.restore.resume");
  }
}

// A missing callback or a failed lookup counts as not owned, so an ownership check that cannot be
// made does not keep the book from being transcribed here.
QCoro::Task<bool> TranscribeJobsController::ownedElsewhere(QString bookId) {
  if (!services_.ownedByDesktop) co_return false;
  try {
    const bool owned = co_await services_.ownedByDesktop(bookId);
    co_return owned;
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<EnqueueResult> TranscribeJobsController::resumeIfIncomplete(QString bookId) {
  // The checks in memory come before the ownership lookup and the file checks, so a paused or
  // running book costs no I/O.
  if (paused_.contains(bookId)) co_return EnqueueResult::pausedByUser;
  // Only a running job ends the call here; one that is merely waiting goes on to enqueue, which
  // decides about it.
  if (const JobState* job = state().job(bookId); job && job->running) co_return EnqueueResult::alreadyInFlight;
  QPointer<TranscribeJobsController> self(this);
  const bool owned = co_await ownedElsewhere(bookId);
  if (!self) co_return EnqueueResult::nothingToDo;
  if (owned) co_return EnqueueResult::ownedByDesktop;
  // No stored scope means the whole book, both for the check and for the enqueue.
  const std::optional<ChapterScope> scope = store_.persistedScope(bookId);
  const auto checks = completeness();
  // Errors from this check are not caught here; resumeAllIncomplete catches them per book.
  const bool resumable = co_await checks->resumable(bookId, scope);
  if (!self || !resumable) co_return EnqueueResult::nothingToDo;
  EnqueueOptions options;
  options.chapterIdxs = scope;
  const EnqueueResult result = co_await enqueue(bookId, std::move(options));
  co_return result;
}

QCoro::Task<void> TranscribeJobsController::forgetPersistedPending(std::shared_ptr<prefs::PreferenceStore> prefs) {
  // Works on the store passed in and on no member of the controller. A null store is accepted and
  // does nothing.
  if (!prefs) co_return;
  try {
    const QString key = QString::fromLatin1(job_key::kPending);
    const QStringList empty;
    co_await prefs->setStringList(key, empty);
  } catch (...) {
    diagnostics::ignoreFailure("transcribe.pending.forget");
  }
}

QCoro::Task<EnqueueResult> TranscribeJobsController::resumeScoped(QString bookId,
                                                                 std::optional<ChapterScope> chapterIdxs) {
  const JobState* current = state().job(bookId);
  // A copy, because the pointer leads into state that the awaits and the setState below may
  // replace. It is what the rollback publishes again.
  const std::optional<JobState> remembered = current ? std::optional<JobState>(*current) : std::nullopt;
  QPointer<TranscribeJobsController> self(this);
  const bool owned = co_await ownedElsewhere(bookId);
  if (!self) co_return EnqueueResult::nothingToDo;
  // Returned before anything is changed, so a book owned elsewhere keeps its pause, guard and job.
  if (owned) co_return EnqueueResult::ownedByDesktop;
  const QString manualRetry = QString::fromLatin1(guard_reason::kManualRetry);
  // The user's retry drops the crash guard, so the next start does not take the old one for a new
  // crash.
  co_await clearGuard(bookId, manualRetry);
  if (!self) co_return EnqueueResult::nothingToDo;
  // The pause is lifted before the enqueue and saved in the background; the rollback at the end
  // puts it back if the book could not be queued.
  paused_.removeAll(bookId);
  runDetached(store_.writePaused(paused_));
  setState(state().remove(bookId));

  std::exception_ptr failure;
  EnqueueResult result = EnqueueResult::nothingToDo;
  try {
    EnqueueOptions options;
    options.chapterIdxs = std::move(chapterIdxs);
    result = co_await enqueue(bookId, std::move(options));
  } catch (...) {
    // Held rather than thrown on, so that the pause and the old job are restored before the caller
    // sees the failure.
    failure = std::current_exception();
  }
  // With the controller gone there is nothing to roll back, but the caller still gets the failure
  // or the result.
  if (!self) {
    if (failure) std::rethrow_exception(failure);
    co_return result;
  }
  // Only a failure or a desktop owner found during the enqueue restores the pause. Any other
  // result, nothingToDo included, leaves the book unpaused and its old job removed.
  if (failure || result == EnqueueResult::ownedByDesktop) {
    if (!paused_.contains(bookId)) paused_.append(bookId);
    if (remembered) publish(*remembered);
    runDetached(store_.writePaused(paused_));
    if (failure) std::rethrow_exception(failure);
  }
  co_return result;
}

// ---- queue-wide pause and the idle task ----

void TranscribeJobsController::setPaused(bool paused) {
  // Separate from the per-book paused_ list and not saved here. Setting it does not stop a running
  // job; clearing it starts the queue again through drain.
  globalPause_ = paused;
  if (!paused) runDetached(drain());
}

bool TranscribeJobsController::mayRunIdleTask() const {
  // Idle work and jobs exclude each other: a single pending job, a running idle task or a shutdown
  // in progress refuses it.
  return !disposed_ && !shuttingDown_ && !hasPendingJobs() && !idleTaskRunning_;
}

// Does not test mayRunIdleTask itself; the caller does so first and hands the returned promise
// back to endIdleTask when the work is over. stopForShutdown waits on the same promise.
async::Promise<std::monostate> TranscribeJobsController::beginIdleTask() {
  idleTaskRunning_ = true;
  idleTask_ = async::Promise<std::monostate>();
  return *idleTask_;
}

void TranscribeJobsController::endIdleTask(async::Promise<std::monostate> done) {
  // The flag and the promise are cleared before completion, so whoever wakes up on it already
  // finds the queue free of idle work.
  idleTaskRunning_ = false;
  idleTask_.reset();
  done.complete(std::monostate{});
  // Jobs may have been queued while the idle task ran, so the queue is driven again.
  if (!disposed_) runDetached(drain());
}

bool TranscribeJobsController::holdSpeedTestStop() {
  if (!testFirstBook_) return false;
  const QString bookId = *testFirstBook_;
  // A book that is neither active nor queued will not reach its test, so its Stop is refused
  // rather than held for good.
  if (activeBook_ != bookId && !queue_.contains(bookId)) return false;
  stopHeld_ = true;
  AppLog::breadcrumb("speed test: Stop is held until " + bookId + " reaches its test");
  return true;
}

// ---- shutdown ----

QCoro::Task<void> TranscribeJobsController::stopForShutdown() {
  if (disposed_ || shuttingDown_) co_return;
  QPointer<TranscribeJobsController> self(this);
  // Taken and saved before any run is stopped, so the jobs cut short below are still listed for
  // the next start.
  const QStringList pending = pendingBooks();
  co_await store_.writePending(pending);
  if (!self || disposed_) co_return;
  shuttingDown_ = true;

  // Cleared first, so a guard found at the next start means a crash.
  QStringList guarded;
  // Collected first, because clearGuard is awaited and runs_ may change in the meantime.
  for (const auto& [bookId, run] : runs_) guarded.append(bookId);
  // The active book can lack an entry in runs_ and still need its guard cleared.
  if (activeBook_ && !guarded.contains(*activeBook_)) guarded.append(*activeBook_);
  const QString shutdown = QString::fromLatin1(guard_reason::kShutdown);
  for (const QString& bookId : guarded) {
    co_await clearGuard(bookId, shutdown);
    if (!self) co_return;
  }

  // The map is emptied before the tokens are cancelled, so code that a cancel triggers cannot
  // disturb the iteration by changing tokens_.
  for (auto& [bookId, token] : std::exchange(tokens_, {})) token->cancel();
  auto countdown = std::make_shared<Countdown>();
  std::vector<QCoro::Task<void>> ending;
  for (auto& [bookId, run] : std::exchange(runs_, {})) {
    try {
      // A QCoro task starts running when it is called, so all runs are told to stop in this loop
      // before any of them is waited for.
      ending.push_back(run->cancel());
    } catch (...) {
      diagnostics::ignoreFailure("transcribe.stop.cancel");
    }
  }
  // A copy, since endIdleTask resets the member while this coroutine is still waiting.
  std::optional<async::Promise<std::monostate>> idleTask = idleTask_;
  if (idleTask && services_.stopSpeedTest) services_.stopSpeedTest();
  // Set before the first relay starts, because a relay whose task has already ended counts down at
  // once. Three cancelled runs and an idle task give 4.
  countdown->left = int(ending.size()) + (idleTask ? 1 : 0);
  if (countdown->left > 0) {
    for (auto& task : ending) runDetached(relay(std::move(task), countdown));
    if (idleTask) runDetached(relayPromise(*idleTask, countdown));
    auto timer = services_.clock->createTimer();
    // Bounds the quit: a run that does not end within kShutdownWait is no longer waited for. The
    // callback holds only the countdown, so it works without the controller.
    timer->start(kShutdownWait, [countdown] { countdown->all.complete(std::monostate{}); });
    auto all = countdown->all;
    co_await all.wait();
    if (!self) co_return;
    timer->stop();
  }
  // Last, so the device is kept awake while the runs wind down.
  releaseWake();
}

}  // namespace vn::transcription
