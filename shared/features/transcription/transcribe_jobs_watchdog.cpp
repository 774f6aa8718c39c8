// The wake hold a running job keeps, and the stall watchdog that runs while
// it is held: a run without a sign of life for too long is stopped and put
// back in the queue twice, and failed the third time.
#include "shared/features/transcription/transcribe_jobs_controller.h"

#include "shared/core/audio/transcription_keep_alive.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/wakelock/screen_wake_lock.h"
#include "shared/core/util/clock/clock.h"
#include "shared/core/whisper/service/transcribe_progress.h"

#include <QPointer>

namespace vn::transcription {

using diagnostics::AppLog;
using diagnostics::runDetached;

namespace {

// An idle player has no book, whatever hasNowPlaying says; a missing callback also means none.
bool hasBook(const audio::PlayerState& state, const std::function<bool()>& hasNowPlaying) {
  if (state.processingState == audio::ProcessingState::idle) return false;
  return hasNowPlaying && hasNowPlaying();
}

}  // namespace

void TranscribeJobsController::holdWake() {
  // The flag makes repeated calls harmless: however many jobs follow each other, there is one
  // acquire, matched by one release in releaseWake.
  if (wakeHeld_) return;
  wakeHeld_ = true;
  if (services_.screenWake) services_.screenWake->acquire();
  auto hasNowPlaying = services_.hasNowPlaying;
  if (const std::shared_ptr<audio::TranscriptionKeepAlive> keepAlive = services_.keepAlive) {
    if (services_.watchPlayer) {
      // Captures the keep-alive and the callback but not the controller, so a player event does
      // not depend on the controller's lifetime.
      playerHold_ = services_.watchPlayer([keepAlive, hasNowPlaying](const audio::PlayerState& state) {
        runDetached(keepAlive->setBookState(state.playing, hasBook(state, hasNowPlaying)));
      });
    }
    const audio::PlayerState now = services_.playerState ? services_.playerState() : audio::PlayerState{};
    // Captures nothing and takes everything as parameters: those are copied into the coroutine,
    // whereas captures would die with the lambda while the detached coroutine still runs.
    auto start = [](std::shared_ptr<audio::TranscriptionKeepAlive> keepAlive, audio::PlayerState now,
                    bool withBook) -> QCoro::Task<void> {
      // Acquired first, so the book state is set on a keep-alive that is already held.
      co_await keepAlive->acquire(now.playing);
      co_await keepAlive->setBookState(now.playing, withBook);
    };
    runDetached(start(keepAlive, now, hasBook(now, hasNowPlaying)));
  }
  if (!watchdog_) armWatchdog();
}

void TranscribeJobsController::releaseWake() {
  if (!wakeHeld_) return;
  wakeHeld_ = false;
  if (services_.screenWake) services_.screenWake->release();
  // Dropped before the keep-alive is released, so that player events stop feeding it first.
  playerHold_.reset();
  if (services_.keepAlive) runDetached(services_.keepAlive->release());
  watchdog_.reset();
}

void TranscribeJobsController::armWatchdog() {
  if (!watchdog_) watchdog_ = services_.clock->createTimer();
  QPointer<TranscribeJobsController> self(this);
  watchdog_->start(kWatchdogPeriod, [self] {
    if (!self) return;
    // Armed again before the tick. A tick that ends in releaseWake then drops the new timer as
    // well; the other way round, a timer would be created after the release and keep running with
    // no job.
    self->armWatchdog();
    self->watchdogTick();
  });
}

void TranscribeJobsController::watchdogTick() {
  if (disposed_ || !activeBook_) return;
  const JobState* job = state().job(*activeBook_);
  if (!job || !job->running) return;
  const auto last = lastProgressMs_.find(*activeBook_);
  // A book without a recorded sign of life has nothing to measure from, so it is not treated as
  // stalled.
  if (last == lastProgressMs_.end()) return;
  // Decoding is measured against its own limit, all other stages against the common one.
  const auto limit = job->stage == QLatin1String(whisper::stage::kDecode) ? kDecodeStallLimit : kStallLimit;
  const qint64 silentMs = nowMs() - last->second;
  // A silence exactly as long as the limit still passes.
  if (silentMs > std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()) handleStall(*activeBook_);
}

void TranscribeJobsController::handleStall(const QString& bookId) {
  const JobState* found = state().job(bookId);
  if (!found || !found->running) return;
  // A copy, since the job is removed or replaced in the state below while its scope and model are
  // still needed.
  const JobState job = *found;
  const auto last = lastProgressMs_.find(bookId);
  // Whole seconds for the log, rounded down: 125,900 ms gives 125.
  const qint64 silentSeconds = last == lastProgressMs_.end() ? 0 : (nowMs() - last->second) / 1000;
  AppLog::breadcrumb("transcribe: STALL " + bookId + " (no progress " + QString::number(silentSeconds) + "s)");

  stopRun(bookId);
  lastProgressMs_.erase(bookId);
  const int retries = stallRetries_.contains(bookId) ? stallRetries_[bookId] : 0;
  // Frees the active slot, so the queue can move on to another book.
  if (activeBook_ == bookId) activeBook_.reset();

  // With a limit of 2, the first stall finds 0 and stores 1, the second finds 1 and stores 2, and
  // the third finds 2 and falls through to the failure.
  if (retries < kStallRequeues) {
    stallRetries_[bookId] = retries + 1;
    // The old entry still says running, so it goes before the book is offered to the queue again.
    setState(state().remove(bookId));
    queue_.removeAll(bookId);
    // Keeps the chapter scope and model of the stalled run. The wake hold stays in place until the
    // outcome of the requeue is known.
    runDetached(requeueAfterStall(bookId, EnqueueOptions{job.chapterIdxs, job.model, false}));
    return;
  }
  // Cleared on failure, so a later attempt by the user starts with its full number of retries.
  stallRetries_.erase(bookId);
  publish(job.copyWith(
      {.running = false, .stage = QString(job_stage::kError), .error = QString(job_code::kTranscriptionStalled)}));
  failBackground(bookId);
  runDetached(notifyFailed(bookId, job_code::kTranscriptionStalled));
  // With books still waiting, the hold is left for the next job.
  if (queue_.isEmpty()) releaseWake();
  runDetached(drain());
}

QCoro::Task<void> TranscribeJobsController::requeueAfterStall(QString bookId, EnqueueOptions options) {
  QPointer<TranscribeJobsController> self(this);
  // Stays empty when enqueue throws; an empty optional does not equal `enqueued`, so that case
  // also goes on to the release and the drain.
  std::optional<EnqueueResult> result;
  try {
    result = co_await enqueue(bookId, options);
  } catch (...) {
    AppLog::error("transcribe-stall-requeue", std::current_exception());
  }
  // A requeue that queued nothing must not leave the rest of the queue
  // waiting behind the stalled book.
  if (!self || result == EnqueueResult::enqueued) co_return;
  // handleStall left the wake held for this requeue, so it is let go here when no other book needs
  // it.
  if (queue_.isEmpty() && !activeBook_) releaseWake();
  runDetached(drain());
}

}  // namespace vn::transcription
