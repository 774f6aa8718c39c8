// The job queue: enqueue, drain, the start of a run and its speed-test
// phase, pause and cancel.
#include "shared/features/transcription/transcribe_jobs_controller.h"

#include "shared/core/audio/audio_diagnostics.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/crash_keys.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/util/clock/clock.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/features/transcription/book_run_engine.h"
#include "shared/features/transcription/speed_test_first.h"
#include "shared/features/transcription/speed_test_service.h"
#include "shared/features/transcription/transcript_completeness.h"

#include <QPointer>

#include <stdexcept>

namespace vn::transcription {

using diagnostics::AppLog;
using diagnostics::runDetached;
using whisper::EngineModel;
using whisper::TranscribeCancelToken;

// Members are built in declaration order, so services_ must stay declared ahead of store_: the
// store is made from services_.prefs, not from the parameter, which has been moved from by then.
TranscribeJobsController::TranscribeJobsController(TranscribeJobsServices services)
    : Notifier(TranscribeJobsState{}),
      services_(std::move(services)),
      store_(services_.prefs),
      crashKeys_(std::make_unique<diagnostics::CrashKeysContext>()) {
  // nowMs() and waitLimited() use the clock without a null check, so one has to be in place before
  // any other method runs.
  if (!services_.clock) services_.clock = clock::systemClock();
  paused_ = store_.pausedBooks();
}

TranscribeJobsController::~TranscribeJobsController() { dispose(); }

// Throws instead of answering null, so callers can use the result unchecked. In enqueue() the
// exception reaches whoever awaits it, before any job is published or queued.
std::shared_ptr<TranscriptCompleteness> TranscribeJobsController::completeness() const {
  auto checks = services_.completeness ? services_.completeness() : nullptr;
  if (!checks) throw std::runtime_error("The library is not available");
  return checks;
}

qint64 TranscribeJobsController::nowMs() const { return services_.clock->nowMs(); }

// Three places have to be checked: between drain() taking a book off queue_ and runTranscription()
// publishing it as running, the book is known only by activeBook_.
bool TranscribeJobsController::inFlight(const QString& bookId) const {
  const JobState* job = state().job(bookId);
  return (job && job->running) || activeBook_ == bookId || queue_.contains(bookId);
}

// The two optional layers mean different things: an empty outer one says nothing changed, an empty
// inner one says the scope is now the whole book. A job over {1, 2} asked for {2, 3} answers {1,
// 2, 3}; asked for {2} it answers nothing; asked without a scope it becomes a whole-book job. A
// job that already covers the whole book cannot be widened.
std::optional<std::optional<ChapterScope>> TranscribeJobsController::mergeScope(
    const QString& bookId, const std::optional<ChapterScope>& request) {
  const JobState* job = state().job(bookId);
  if (!job || !job->chapterIdxs) return std::nullopt;
  std::optional<ChapterScope> next;
  if (request) {
    next = *job->chapterIdxs;
    next->insert(request->begin(), request->end());
    if (*next == *job->chapterIdxs) return std::nullopt;
  }
  publish(job->withScope(next));
  return next;
}

// The held Stop belongs to the one book marked to test first, so pausing or cancelling another
// book leaves both fields as they are.
void TranscribeJobsController::forgetTestFirst(const QString& bookId) {
  if (testFirstBook_ != bookId) return;
  testFirstBook_.reset();
  stopHeld_ = false;
}

// ---- enqueue ----

QCoro::Task<EnqueueResult> TranscribeJobsController::enqueue(QString bookId, EnqueueOptions options) {
  // Book ids reach here from the phone link too; only UUID text may name
  // preference entries and files.
  if (!transcripts::isTranscriptBookId(bookId)) {
    throw std::invalid_argument("Not a book id: \"" + bookId.left(64).toStdString() + "\"");
  }
  // Taken before the first wait. The handle is kept because the request is reported as queued only
  // at the end, once the book really has become a test-first job; an explicit option skips take().
  const SpeedTestFirst::Handle request = SpeedTestFirst::current();
  const bool speedTestFirst = options.speedTestFirst ? *options.speedTestFirst : SpeedTestFirst::take(request);
  if (!services_.canTranscribe || shuttingDown_ || disposed_) co_return EnqueueResult::nothingToDo;
  if (paused_.contains(bookId)) co_return EnqueueResult::pausedByUser;
  // Each co_await below can resume after the controller is destroyed. The QPointer is null then,
  // so it has to be tested before any member is touched.
  QPointer<TranscribeJobsController> self(this);
  const bool owned = co_await ownedElsewhere(bookId);
  if (!self) co_return EnqueueResult::nothingToDo;
  if (owned) co_return EnqueueResult::ownedByDesktop;
  // The old run gets its chance to end first. runTranscription() refuses a book that is still in
  // cancelling_, so a job queued too early could be taken off the queue without starting.
  if (cancelling_.contains(bookId)) {
    co_await cancelAndWait(bookId);
    if (!self) co_return EnqueueResult::nothingToDo;
  }

  if (inFlight(bookId)) {
    // *widened may itself be empty, which stores the whole book as the scope.
    if (auto widened = mergeScope(bookId, options.chapterIdxs)) runDetached(store_.persistScope(bookId, *widened));
    co_return EnqueueResult::alreadyInFlight;
  }

  const auto checks = completeness();
  if (!options.chapterIdxs) {
    const bool full = co_await checks->isFullyTranscribed(bookId);
    if (!self) co_return EnqueueResult::nothingToDo;
    if (full) {
      // An empty scope stands for the whole book.
      const std::optional<ChapterScope> wholeBook;
      co_await store_.persistScope(bookId, wholeBook);
      if (self) co_await settleEndedJob(bookId, true);
      co_return EnqueueResult::nothingToDo;
    }
  } else {
    const bool done = co_await checks->scopeTranscribed(bookId, *options.chapterIdxs);
    if (!self) co_return EnqueueResult::nothingToDo;
    if (done) {
      co_await store_.persistScope(bookId, options.chapterIdxs);
      // Finished chapters do not prove a finished book, so the full check is made separately
      // before the book may be marked ready. It is skipped when no ended job is left to settle.
      if (self && endedJob(bookId)) {
        const bool full = co_await checks->isFullyTranscribed(bookId);
        if (self) co_await settleEndedJob(bookId, full);
      }
      co_return EnqueueResult::nothingToDo;
    }
  }

  // Asked a second time because the file checks above wait, and another enqueue() for the same
  // book may have queued it meanwhile. Without this the book could stand in queue_ twice.
  if (inFlight(bookId)) {
    mergeScope(bookId, options.chapterIdxs);
    co_return EnqueueResult::alreadyInFlight;
  }

  if (services_.invalidateCompletion) services_.invalidateCompletion(bookId);
  // Order of preference: the caller's model, the one pinned to the book, the stored choice,
  // multilingual. On the desktop the engine choice below replaces whichever was found. If that
  // choice throws, no job has been published or queued yet.
  EngineModel model = options.model ? *options.model
                                    : store_.pinned(bookId).value_or(services_.storedModel ? services_.storedModel()
                                                                                            : EngineModel::multilingual);
  if (services_.desktop && services_.chooseModel) {
    model = co_await services_.chooseModel();
    if (!self || disposed_ || shuttingDown_) co_return EnqueueResult::nothingToDo;
    // Two requests for one book may both have waited here; the first one
    // queued it.
    if (inFlight(bookId)) {
      mergeScope(bookId, options.chapterIdxs);
      co_return EnqueueResult::alreadyInFlight;
    }
  }
  runDetached(store_.pin(bookId, model));
  // Worked out before the append, while queue_ still shows what is ahead of this book. With
  // nothing active or queued the job is shown as waiting for its model; with another book running
  // it is shown as queued.
  const bool waiting = !activeBook_ && queue_.isEmpty() && !idleTaskRunning_;
  runDetached(store_.persistScope(bookId, options.chapterIdxs));
  const bool jobTestFirst = speedTestFirst && services_.desktop;

  JobState job;
  job.bookId = bookId;
  job.model = model;
  job.waitingForModel = waiting;
  job.stage = waiting ? job_stage::kWaitingForModel : job_stage::kQueued;
  job.chapterIdxs = options.chapterIdxs;
  job.speedTestFirst = jobTestFirst;
  publish(job);

  if (jobTestFirst) {
    // Set before drain() starts, because speedTestPhase() reads and clears both fields to learn
    // whether a Stop was held for this book.
    testFirstBook_ = bookId;
    stopHeld_ = false;
    SpeedTestFirst::queued(request);
  }
  // The append has to come before drain(), which returns at once on an empty queue.
  queue_.append(bookId);
  runDetached(persistPendingAndAcknowledgeDatabase(bookId));
  runDetached(drain());
  runDetached(ensureMetaThenPush(bookId));
  co_return EnqueueResult::enqueued;
}

// A job awaiting a redo counts as ended although it is neither done nor failed. Paused and
// cancelling books are left out because their state belongs to pause() and cancelAndWait().
bool TranscribeJobsController::endedJob(const QString& bookId) const {
  const JobState* job = state().job(bookId);
  if (!job || inFlight(bookId) || paused_.contains(bookId) || cancelling_.contains(bookId)) return false;
  return job->done || job->isFailed() || job->stage == QLatin1String(job_stage::kAwaitsRedo);
}

// Asked again for a book whose files hold everything asked for, the book
// shows what they say: a job that ended short leaves the state, and a book
// whose every chapter is transcribed is marked ready.
QCoro::Task<void> TranscribeJobsController::settleEndedJob(QString bookId, bool bookDone) {
  QPointer<TranscribeJobsController> self(this);
  if (bookDone) {
    // A failure to mark the book is logged and goes no further, so the ended job is still cleared
    // from the state below.
    try {
      co_await markBookTranscribed(bookId);
    } catch (...) {
      AppLog::error("transcribe-settle", AppLog::errorTypeName(std::current_exception()));
    }
  }
  // Checked again after the wait: a new enqueue() may have replaced the ended job, and removing it
  // now would drop a live one.
  if (!self || disposed_ || !endedJob(bookId)) co_return;
  setState(state().remove(bookId));
  if (services_.invalidateCompletion) services_.invalidateCompletion(bookId);
}

QCoro::Task<ChapterScope> TranscribeJobsController::transcribedChapterIdxs(QString bookId) {
  const auto checks = completeness();
  auto done = co_await checks->transcribedChapterIdxs(bookId);
  co_return done;
}

// ---- drain ----

QCoro::Task<void> TranscribeJobsController::drain() {
  // Starts at most one book per call and may be called at any time, since the first test in the
  // loop returns when there is nothing to start. activeBook_ is set before the first wait, so a
  // second drain() that comes in during a wait finds the place taken.
  QPointer<TranscribeJobsController> self(this);
  std::optional<JobState> noted;
  QString bookId;
  while (!noted) {
    if (disposed_ || globalPause_ || shuttingDown_ || idleTaskRunning_ || activeBook_ || queue_.isEmpty()) co_return;
    bookId = queue_.takeFirst();
    activeBook_ = bookId;
    AppLog::breadcrumb("transcribe: start " + bookId);
    if (const JobState* job = state().job(bookId)) {
      noted = *job;
    } else {
      // A queued id whose job has left the state is skipped. With [A, B] queued and no job for A,
      // the place is freed and the loop goes on to B.
      activeBook_.reset();
    }
  }
  const bool speedTestFirst = noted->speedTestFirst;
  EngineModel model = noted->model;
  publish(noted->copyWith({.waitingForModel = true, .stage = QString(job_stage::kWaitingForModel)}));

  const bool vision = services_.visionProfile && services_.visionProfile();
  std::shared_ptr<BookRunEngine> engine = services_.engine ? services_.engine() : nullptr;

  // The choice is asked for again because it may have changed while the book waited in the queue.
  // Unlike in enqueue(), a failure here is only logged and the job keeps its model.
  if (services_.desktop && services_.chooseModel) {
    std::optional<EngineModel> chosen;
    try {
      chosen = co_await services_.chooseModel();
    } catch (...) {
      AppLog::error("transcribe-engine-choice", AppLog::errorTypeName(std::current_exception()));
    }
    // A pause during the wait clears activeBook_ and may let another book take the place; this
    // call must then leave everything alone.
    if (!self || disposed_ || activeBook_ != bookId) co_return;
    if (chosen) {
      const JobState* current = state().job(bookId);
      if (current && current->model != *chosen) {
        publish(current->copyWith({.model = *chosen, .message = current->message, .error = current->error}));
        runDetached(store_.pin(bookId, *chosen));
      }
      model = *chosen;
    }
  }

  // A book that tests first skips this wait, because its model is settled later by modelForJob()
  // in speedTestPhase().
  if (!speedTestFirst && services_.waitForModel) {
    bool failed = false;
    try {
      co_await services_.waitForModel(model);
    } catch (...) {
      failed = true;
    }
    if (!self) co_return;
    if (failed) {
      if (disposed_ || activeBook_ != bookId) co_return;
      publish(noted->copyWith({.model = model,
                               .waitingForModel = false,
                               .running = false,
                               .done = false,
                               .stage = QString(job_stage::kError),
                               .error = QString(job_code::kModelDownloadFailed)}));
      failModelDownload(bookId);
      // The place has to be free before drain() is called, or it would return at once and the
      // books behind this one would wait.
      activeBook_.reset();
      runDetached(drain());
      co_return;
    }
  }
  if (disposed_ || activeBook_ != bookId) co_return;
  co_await runTranscription(bookId, model, vision, engine, speedTestFirst);
}

// ---- run ----

bool TranscribeJobsController::gone(const QString& bookId,
                                    const std::shared_ptr<TranscribeCancelToken>& token) const {
  // The token is needed beside the activeBook_ test: after a pause and a resume the same book can
  // be active again, while the earlier run's token stays cancelled and still marks that run as
  // gone.
  return disposed_ || shuttingDown_ || token->cancelled() || activeBook_ != bookId || cancelling_.contains(bookId);
}

QCoro::Task<void> TranscribeJobsController::runTranscription(QString bookId, EngineModel model, bool vision,
                                                             std::shared_ptr<BookRunEngine> engine,
                                                             bool speedTestFirst) {
  if (disposed_ || cancelling_.contains(bookId) || activeBook_ != bookId) co_return;
  QPointer<TranscribeJobsController> self(this);
  holdWake();
  if (services_.audioDiagnostics) services_.audioDiagnostics->snapshot();

  // The scope is read from the current state and not from the copy drain() took, because enqueue()
  // may have widened it while the model was awaited.
  const JobState* previous = state().job(bookId);
  JobState job;
  job.bookId = bookId;
  job.model = model;
  job.running = true;
  job.stage = job_stage::kStarting;
  job.startedAt = QDateTime::fromMSecsSinceEpoch(nowMs());
  job.chapterIdxs = previous ? previous->chapterIdxs : std::nullopt;
  try {
    publish(job);
  } catch (...) {
    co_return;
  }
  // Gives the stall watch a starting point before the first event of the run arrives.
  lastProgressMs_[bookId] = nowMs();

  // For a book that tests first the guard is armed in speedTestPhase(), once the model to run is
  // known.
  if (!speedTestFirst) {
    co_await armGuard(bookId, model);
    if (!self) co_return;
    if (disposed_ || shuttingDown_ || cancelling_.contains(bookId) || activeBook_ != bookId) {
      // The guard is armed but no run will follow. Left armed, it could be taken at the next start
      // for a crash in native code.
      runDetached(clearGuard(bookId, guard_reason::kNotStarted));
      co_return;
    }
  }

  if (auto it = runs_.find(bookId); it != runs_.end()) {
    auto old = it->second;
    runs_.erase(it);
    runDetached(old->cancel());
  }
  // Each run gets a token of its own, registered before the engine is called so that pause() and
  // cancelAndWait() can reach the run from its first moment.
  auto token = std::make_shared<TranscribeCancelToken>();
  tokens_[bookId] = token;
  guardHeld_[bookId] = true;
  runModels_[bookId] = model;

  BookRunRequest request;
  request.bookId = bookId;
  request.token = token;
  request.captionSounds = vision;
  request.chapterScope = job.chapterIdxs;
  request.model = model;
  if (speedTestFirst) {
    // Answers the model to run with, or none when the job ended or failed during the test phase.
    request.beforeStart = [self, bookId, token]() -> QCoro::Task<std::optional<EngineModel>> {
      if (!self) co_return std::nullopt;
      auto chosen = co_await self->speedTestPhase(bookId, token);
      co_return chosen;
    };
  }
  BookRunListener listener;
  // Both callbacks hold a QPointer, so an event that arrives after the controller is destroyed is
  // dropped.
  listener.onEvent = [self, bookId](const whisper::TranscribeProgress& event) {
    if (self) self->onEvent(bookId, event);
  };
  listener.onError = [self, bookId](std::exception_ptr error) {
    if (self) self->onStreamError(bookId, error);
  };
  // A missing engine takes the same error path as an engine that throws on start.
  if (!engine) {
    onStreamError(bookId, std::make_exception_ptr(std::runtime_error("The transcription engine is not available")));
    co_return;
  }
  try {
    runs_[bookId] = engine->transcribeBook(std::move(request), std::move(listener));
  } catch (...) {
    onStreamError(bookId, std::current_exception());
  }
}

QCoro::Task<std::optional<EngineModel>> TranscribeJobsController::speedTestPhase(
    QString bookId, std::shared_ptr<TranscribeCancelToken> token) {
  QPointer<TranscribeJobsController> self(this);
  // The held Stop is read before the mark is cleared. From here on the test phase has been
  // reached, so there is nothing left to hold a Stop for.
  const bool stopWasHeld = testFirstBook_ == bookId && stopHeld_;
  testFirstBook_.reset();
  stopHeld_ = false;
  auto isGone = [self, bookId, token] { return !self || self->gone(bookId, token); };
  // Handed to the speed test as its sign of life: each call renews the progress time, so a long
  // test or model download is not taken for a stalled job.
  auto alive = [self, bookId, token, isGone] {
    if (!isGone()) self->lastProgressMs_[bookId] = self->nowMs();
  };
  if (isGone()) co_return std::nullopt;

  auto speedTest = services_.speedTest;
  // A Stop held from the queue skips the test itself, but the job goes on and still gets its model
  // below. A test that throws is logged and does not end the job either.
  if (stopWasHeld) {
    if (speedTest) speedTest->stoppedBeforeStart();
  } else if (speedTest) {
    try {
      co_await speedTest->run(token, alive);
    } catch (...) {
      AppLog::error("transcribe-speed-test", std::current_exception());
    }
  }
  if (isGone() || !state().job(bookId)) co_return std::nullopt;

  const EngineModel jobModel = state().job(bookId)->model;
  // Without a speed test service the job simply keeps the model it was queued with.
  std::optional<EngineModel> model = jobModel;
  bool failed = false;
  if (speedTest) {
    try {
      model = co_await speedTest->modelForJob(jobModel, token, alive);
    } catch (...) {
      AppLog::error("transcribe-speed-test-model", AppLog::errorTypeName(std::current_exception()));
      failed = true;
    }
  }
  // Reported like a failed download in drain(), but ended through finishActive(), because by now
  // the run has a registered token and a wake hold.
  if (failed) {
    if (isGone() || !state().job(bookId)) co_return std::nullopt;
    publish(state().job(bookId)->copyWith({.waitingForModel = false,
                                           .running = false,
                                           .done = false,
                                           .stage = QString(job_stage::kError),
                                           .error = QString(job_code::kModelDownloadFailed)}));
    failModelDownload(bookId);
    finishActive(bookId);
    co_return std::nullopt;
  }
  if (model && !isGone() && state().job(bookId)) {
    const JobState* job = state().job(bookId);
    // startedAt is set anew so that the time spent testing does not count as transcription time.
    publish(job->copyWith({.model = *model,
                           .message = job->message,
                           .error = job->error,
                           .startedAt = QDateTime::fromMSecsSinceEpoch(nowMs())}));
    lastProgressMs_[bookId] = nowMs();
    co_await store_.pin(bookId, *model);
    if (!self) co_return std::nullopt;
    // The pin and the guard are awaited here, not detached, so both steps are behind us before the
    // engine is given a model.
    co_await armGuard(bookId, *model);
    if (!isGone()) {
      runModels_[bookId] = *model;
      co_return model;
    }
    // The job went away while the guard was being armed, so the guard is taken back, as in
    // runTranscription().
    if (self) runDetached(clearGuard(bookId, guard_reason::kNotStarted));
  }
  co_return std::nullopt;
}

// ---- pause and cancel ----

void TranscribeJobsController::stopRun(const QString& bookId) {
  // Each entry leaves its map before cancel() is called, so anything the call sets off already
  // finds the book without a run. Nothing here waits for the run to end; cancelAndWait() is the
  // one that does.
  if (auto it = runs_.find(bookId); it != runs_.end()) {
    auto run = it->second;
    runs_.erase(it);
    runDetached(run->cancel());
  }
  if (auto it = tokens_.find(bookId); it != tokens_.end()) {
    auto token = it->second;
    tokens_.erase(it);
    token->cancel();
  }
}

void TranscribeJobsController::pause(const QString& bookId, std::optional<QString> message) {
  const JobState* job = state().job(bookId);
  // Copied out now because job points into the state that publish() replaces. A book without a job
  // is paused at progress 0, with the stored model and the whole book as its scope.
  const double progress = job ? job->progress : 0;
  const EngineModel model =
      job ? job->model : (services_.storedModel ? services_.storedModel() : EngineModel::multilingual);
  const std::optional<ChapterScope> scope = job ? job->chapterIdxs : std::nullopt;

  forgetTestFirst(bookId);
  stopRun(bookId);
  queue_.removeAll(bookId);
  lastProgressMs_.erase(bookId);
  stallRetries_.erase(bookId);
  modelMissingRetries_.erase(bookId);
  // The id is added once, however often the book is paused.
  if (!paused_.contains(bookId)) paused_.append(bookId);

  runDetached(clearGuard(bookId, guard_reason::kPaused));
  crashKeys_->transcriptionEnded(bookId, job_stage::kPaused);
  if (message) AppLog::breadcrumb("transcribe: pause message=" + *message);

  // Built from scratch, so only the model, progress and scope carry over; an earlier error or
  // start time does not.
  JobState paused;
  paused.bookId = bookId;
  paused.model = model;
  paused.progress = progress;
  paused.stage = job_stage::kPaused;
  paused.message = message;
  paused.chapterIdxs = scope;
  publish(paused);
  removeBackground(bookId);

  // Pausing a book that was merely queued leaves the active run alone. The wake hold is kept while
  // other books wait, since drain() may start the next one straight away.
  if (activeBook_ == bookId) {
    activeBook_.reset();
    if (queue_.isEmpty()) releaseWake();
    runDetached(drain());
  }
  runDetached(store_.writePaused(paused_));
  persistPending();
}

QCoro::Task<void> TranscribeJobsController::cancelAndWait(QString bookId) {
  // A second caller joins the cancellation under way and gets a time limit of its own, instead of
  // cancelling again.
  if (auto it = cancellations_.find(bookId); it != cancellations_.end()) {
    auto running = it->second;
    co_await waitLimited(running, bookId);
    co_return;
  }
  if (disposed_) co_return;
  forgetTestFirst(bookId);
  // Entered before the token and the run are cancelled, so gone() already answers true for
  // whatever they set off. activeBook_ is left set on purpose: it keeps drain() from starting
  // another book while this run winds down, and forceFinishCancellation() clears it.
  cancelling_.insert(bookId);

  if (auto it = tokens_.find(bookId); it != tokens_.end()) {
    auto token = it->second;
    tokens_.erase(it);
    token->cancel();
  }
  // The task is kept, not detached, so finish below can await the end of the run. If cancel()
  // throws, the run is treated as already ended.
  std::optional<QCoro::Task<void>> ended;
  if (auto it = runs_.find(bookId); it != runs_.end()) {
    auto run = it->second;
    runs_.erase(it);
    try {
      ended.emplace(run->cancel());
    } catch (...) {
      ended.reset();
    }
  }

  queue_.removeAll(bookId);
  setState(state().remove(bookId));
  removeBackground(bookId);
  meta_.erase(bookId);
  lastProgressMs_.erase(bookId);
  stallRetries_.erase(bookId);
  if (services_.invalidateCompletion) services_.invalidateCompletion(bookId);
  // Cancelling also lifts a pause; the stored list is rewritten only when the book was in it.
  if (paused_.removeAll(bookId) > 0) runDetached(store_.writePaused(paused_));

  runDetached(clearGuard(bookId, guard_reason::kCancelled));
  crashKeys_->transcriptionEnded(bookId, guard_reason::kCancelled);
  runDetached(store_.unpin(bookId));
  persistPending();

  async::Promise<std::monostate> cancellation;
  // Stored before finish starts. With no run to wait for, finish can go through to its end at once
  // and erase this entry; storing it afterwards would leave a finished cancellation behind.
  cancellations_[bookId] = cancellation;
  QPointer<TranscribeJobsController> self(this);
  // Everything is passed as a parameter because a coroutine copies its parameters into its frame,
  // while captures would go away with the lambda object.
  auto finish = [](QPointer<TranscribeJobsController> self, QString bookId, std::optional<QCoro::Task<void>> ended,
                   async::Promise<std::monostate> cancellation) -> QCoro::Task<void> {
    if (ended) {
      try {
        co_await std::move(*ended);
      } catch (...) {
        diagnostics::ignoreFailure("transcribe.jobs.endedRun");
      }
    }
    // The book is released before the promise completes, so a waiting enqueue() finds it free. The
    // promise completes even when the controller is gone, so no waiter is left hanging.
    if (self) self->forceFinishCancellation(bookId);
    cancellation.complete(std::monostate{});
  };
  runDetached(finish(self, bookId, std::move(ended), cancellation));
  if (!self) co_return;
  co_await waitLimited(cancellation, bookId);
}

QCoro::Task<void> TranscribeJobsController::waitLimited(async::Promise<std::monostate> cancellation, QString bookId) {
  if (cancellation.isCompleted()) co_return;
  QPointer<TranscribeJobsController> self(this);
  // Completed by whichever comes first, the end of the run or the timer. A run that ends after 3 s
  // lets the caller go on then; one that hangs is given up after kCancelWait, 8 s, and the book is
  // released by force.
  async::Promise<std::monostate> either;
  auto timer = services_.clock->createTimer();
  timer->start(kCancelWait, [self, bookId, either] {
    if (self) self->forceFinishCancellation(bookId);
    either.complete(std::monostate{});
  });
  auto relay = [](async::Promise<std::monostate> from, async::Promise<std::monostate> to) -> QCoro::Task<void> {
    co_await from.wait();
    to.complete(std::monostate{});
  };
  runDetached(relay(cancellation, either));
  co_await either.wait();
  // Stopped so that it cannot fire later and force the end of a newer cancellation of the same
  // book.
  timer->stop();
}

void TranscribeJobsController::forceFinishCancellation(const QString& bookId) {
  // Frees the place that cancelAndWait() kept taken, so the drain() below can start the next book.
  // After dispose() only the bookkeeping is cleared and nothing new is started.
  if (!disposed_ && activeBook_ == bookId) activeBook_.reset();
  cancelling_.erase(bookId);
  cancellations_.erase(bookId);
  if (disposed_) return;
  if (queue_.isEmpty() && !activeBook_) releaseWake();
  runDetached(drain());
  persistPending();
}

void TranscribeJobsController::dispose() {
  if (disposed_) return;
  // Set before anything is cancelled, so callbacks and resumed coroutines that test it stop early.
  // A second call, such as the destructor's after an explicit dispose(), returns above.
  disposed_ = true;
  watchdog_.reset();
  // The maps are emptied before the loops run, so code set off by cancel() cannot change a map
  // while it is being walked.
  auto tokens = std::exchange(tokens_, {});
  for (auto& [id, token] : tokens) token->cancel();
  auto runs = std::exchange(runs_, {});
  for (auto& [id, run] : runs) runDetached(run->cancel());
  lastProgressMs_.clear();
  stallRetries_.clear();
  releaseWake();
}

}  // namespace vn::transcription
