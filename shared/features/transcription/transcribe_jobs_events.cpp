// The job queue's reactions to a run: its events and errors, the end of the
// active job, what is persisted, the background entry, the notices and the
// word counts.
#include "shared/features/transcription/transcribe_jobs_controller.h"

#include "shared/core/background/background_progress_controller.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/crash_keys.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/notifications/notification_copy.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/transcripts/transcript_progress.h"
#include "shared/core/util/capped_json/capped_json.h"
#include "shared/core/util/clock/clock.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/core/whisper/service/transcribe_progress.h"
#include "shared/features/transcription/book_run_engine.h"
#include "shared/features/transcription/job_status_text.h"
#include "shared/features/transcription/transcript_completeness.h"

#include <QFile>
#include <QPointer>

namespace vn::transcription {

using diagnostics::AppLog;
using diagnostics::runDetached;
using whisper::EngineModel;

namespace {

// The key that pushJob, failBackground and removeBackground share, so all three address the same
// background entry: book "b1" gives "transcribe:b1".
QString backgroundKey(const QString& bookId) { return "transcribe:" + bookId; }

// Turns an event without text into no message at all, so onEvent does not put an empty string into
// the published job.
std::optional<QString> nonEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

// ---- events ----

void TranscribeJobsController::onEvent(const QString& bookId, const whisper::TranscribeProgress& event) {
  // A late event for a cancelled book or a disposed controller is dropped before any state is
  // touched. Otherwise it could publish the job as running again after the cancel.
  if (disposed_ || cancelling_.contains(bookId)) return;
  try {
    // Every accepted event moves this stamp, errors included; finishActive erases it when the job
    // ends.
    lastProgressMs_[bookId] = nowMs();
    crashKeys_->transcriptionStage(bookId, event.stage);
    // A healthy event resets the count, so the retry limit below applies to model-missing errors
    // that come with no ordinary event between them.
    if (event.stage != whisper::stage::kError) modelMissingRetries_.erase(bookId);
    // The flag drops at the first transcript update, so the breadcrumb is left once rather than
    // for each later event. The stored guard itself is cleared through finishActive.
    if (event.transcriptUpdated && guardHeld_[bookId]) {
      // The native start guard stays armed until the run ends.
      guardHeld_[bookId] = false;
      AppLog::breadcrumb("transcribe: native guard held, worker healthy");
    }
    // The model recorded for the run wins over the one in the job's state. When the state has no
    // job for this book, a bare one is built so that the event can still be published.
    const auto runModel = runModels_.find(bookId);
    JobState base;
    if (const JobState* job = state().job(bookId)) {
      base = *job;
    } else {
      base.bookId = bookId;
      if (runModel != runModels_.end()) base.model = runModel->second;
    }
    const EngineModel model = runModel != runModels_.end() ? runModel->second : base.model;

    if (event.stage == whisper::stage::kError) {
      if (event.message.startsWith(whisper::progress_text::kModelMissingPrefix)) {
        // The count goes up before it is compared. With a limit of 2, the first and second
        // model-missing errors would each start an install, and the third would end the job as
        // failed.
        const int tries = ++modelMissingRetries_[bookId];
        if (tries > kModelMissingRetries) {
          modelMissingRetries_.erase(bookId);
          publish(base.copyWith({.waitingForModel = false,
                                 .running = false,
                                 .stage = QString(job_stage::kError),
                                 .error = QString(job_code::kModelUnavailable)}));
          failBackground(bookId);
          runDetached(notifyFailed(bookId, job_code::kModelUnavailable));
          finishActive(bookId);
        } else {
          // The book stays active while the model is fetched: finishActive is not called here,
          // because retryAfterInstall gives up once activeBook_ no longer names the book. The job
          // is published first since pushJob reads it back from the state.
          publish(base.copyWith({.waitingForModel = true,
                                 .running = false,
                                 .stage = QString(job_stage::kWaitingForModel),
                                 .message = QString(job_code::kModelMissingPending)}));
          pushJob(bookId);
          runDetached(retryAfterInstall(bookId, model));
        }
      } else if (event.message == whisper::progress_text::kAwaitsRedo) {
        // This ending arrives as an error event but is not shown as a failure: the background
        // entry is removed rather than failed, and no notice goes out. The stage also keeps the
        // book out of pendingBooks.
        AppLog::signal("TranscriptionAwaitsRedo", "job stopped: only T1 redos left");
        publish(base.copyWith(
            {.running = false, .progress = event.progress, .stage = QString(job_stage::kAwaitsRedo)}));
        removeBackground(bookId);
        finishActive(bookId);
      } else if (base.chapterIdxs && event.message == whisper::progress_text::kScopeIncomplete) {
        // The run names the chapters it left out of its scope; whether that
        // was all that was asked, the files tell.
        runDetached(endScopedRun(bookId, base, event));
      } else {
        failRun(bookId, base, event);
      }
      return;
    }

    // Ordinary progress and the final event share this one publish; running and done are opposites
    // derived from the stage.
    const bool done = event.stage == whisper::stage::kDone;
    publish(base.copyWith({.running = !done,
                           .done = done,
                           .progress = event.progress,
                           .stage = event.stage,
                           .message = nonEmpty(event.message),
                           .compatibleCopySuggested = event.compatibleCopySuggested,
                           .wordsProcessed = event.wordsProcessed,
                           .activeChapterIdx = event.chapterIndex}));
    // The push is detached because it may first have to look up the title and cover. If it resumes
    // after the job has ended, pushJob finds the job neither running, waiting nor queued and adds
    // nothing.
    if (!done) runDetached(ensureMetaThenPush(bookId));
    if (!done) return;
    // A final done event counts as the whole book being ready, even when the job has a chapter
    // scope. The scope then decides just how the words are counted.
    finishDone(bookId, base.chapterIdxs.has_value(), event.wordsProcessed, true);
  } catch (...) {
    // A failing reaction must not end the run's stream.
    diagnostics::ignoreFailure("transcribe.events.reaction");
  }
}

// Shared ending for a done event and for a scoped run whose chapters are all there. The caller
// must have published the finished job first, because finishActive reads its stage and lets the
// queue move on. bookReady is false when the scope is finished but the book is not, and then no
// ready notice is sent.
void TranscribeJobsController::finishDone(const QString& bookId, bool scoped, qint64 words, bool bookReady) {
  removeBackground(bookId);
  runDetached(store_.unpin(bookId));
  if (bookReady) runDetached(notifyDone(bookId));
  // A scoped run's own number is not stored as the book's total; the words are recounted from the
  // transcript files instead. A run that reports no words leaves the stored count as it was.
  if (words > 0) {
    if (scoped) {
      runDetached(persistCumulativeWordCount(bookId));
    } else {
      runDetached(persistWordCount(bookId, words, std::nullopt));
    }
  }
  finishActive(bookId);
}

// The error is published before finishActive runs: that call records the job's stage for crash
// reports, and pendingBooks leaves out a job that carries an error. In the other order the failed
// book could be saved as still pending.
void TranscribeJobsController::failRun(const QString& bookId, const JobState& base,
                                       const whisper::TranscribeProgress& event) {
  publish(base.copyWith({.running = false,
                         .stage = QString(job_stage::kError),
                         .error = event.message,
                         .compatibleCopySuggested = event.compatibleCopySuggested}));
  failBackground(bookId);
  runDetached(notifyFailed(bookId, event.message));
  finishActive(bookId);
}

// A run over a chapter scope always ends by naming the chapters it left out.
// When every chapter it was asked for is transcribed, the job is done; when
// that makes the whole book transcribed, the book is marked ready as a
// whole-book run marks it.
QCoro::Task<void> TranscribeJobsController::endScopedRun(QString bookId, JobState base,
                                                         whisper::TranscribeProgress event) {
  // The parameters are taken by value because this task runs on after onEvent and its references
  // are gone. The guarded pointer shows, after each wait, whether the controller still exists.
  QPointer<TranscribeJobsController> self(this);
  bool scopeDone = false;
  bool bookDone = false;
  try {
    const auto checks = completeness();
    QCoro::Task<bool> scoping = checks->scopeTranscribed(bookId, *base.chapterIdxs);
    scopeDone = co_await std::move(scoping);
    // The whole book is checked just when the scope is complete. If chapters 2 and 3 were asked
    // for out of ten and both are transcribed, the scope is done; with the other eight still
    // untranscribed, the job ends as done without marking the book or announcing it.
    if (self && scopeDone) {
      QCoro::Task<bool> whole = checks->isFullyTranscribed(bookId);
      bookDone = co_await std::move(whole);
    }
    if (self && bookDone) {
      QCoro::Task<void> marking = markBookTranscribed(bookId);
      co_await std::move(marking);
    }
  } catch (...) {
    AppLog::error("transcribe-scope-end", AppLog::errorTypeName(std::current_exception()));
    // scopeDone keeps its value here. A failure in the scope check leaves it false and the job
    // fails below, while a failure in the whole-book check or the marking still ends the job as
    // done, without the ready notice.
    bookDone = false;
  }
  // Reading the files took time, in which the book may have been cancelled or another one may have
  // become active. Going on would then publish and finish a job that this run no longer owns.
  if (!self || disposed_ || cancelling_.contains(bookId) || activeBook_ != bookId) co_return;
  try {
    // The job is read again because it may have changed during the waits; the copy taken at the
    // event serves when it is gone.
    const JobState* now = state().job(bookId);
    const JobState current = now ? *now : base;
    if (!scopeDone) {
      failRun(bookId, current, event);
      co_return;
    }
    publish(current.copyWith({.running = false,
                              .done = true,
                              .progress = 1.0,
                              .stage = QString(whisper::stage::kDone),
                              .wordsProcessed = event.wordsProcessed}));
    finishDone(bookId, true, event.wordsProcessed, bookDone);
  } catch (...) {
    // If publishing throws, the active place must still be given up, or the queue would stay
    // blocked behind this book.
    finishActive(bookId);
  }
}

QCoro::Task<void> TranscribeJobsController::markBookTranscribed(QString bookId) {
  const auto dao = books();
  if (!dao) co_return;
  // Held here: the queue may end while the chapters are read, and the mark
  // still lands on what the files say.
  const std::shared_ptr<const storage::AppPaths> paths = services_.paths;
  const auto chapters = co_await dao->chaptersFor(bookId);
  // The book is marked with the transcript file of the first chapter the database returns, by that
  // chapter's own index, which need not be 0. Index 0 is used when the book has no chapter rows.
  const int first = chapters.empty() ? 0 : int(chapters.front().chapterIndex);
  co_await transcripts::markTranscriptComplete(*dao, bookId, transcripts::chapterTranscriptFile(*paths, bookId, first));
}

QCoro::Task<void> TranscribeJobsController::retryAfterInstall(QString bookId, EngineModel model) {
  QPointer<TranscribeJobsController> self(this);
  bool failed = false;
  try {
    // Without an install function this step is skipped and counts as success. The run is then
    // tried again, and another model-missing error goes through the retry count in onEvent.
    if (services_.ensureModelInstalled) co_await services_.ensureModelInstalled(model);
  } catch (...) {
    failed = true;
  }
  // A download can outlast the job. If the book is no longer the active one, neither a new run nor
  // an error may come from here.
  if (!self || disposed_ || activeBook_ != bookId) co_return;
  if (!failed) {
    const bool vision = services_.visionProfile && services_.visionProfile();
    auto engine = services_.engine ? services_.engine() : nullptr;
    co_await runTranscription(bookId, model, vision, engine, false);
    co_return;
  }
  // When the job has left the state there is nothing to show as failed, so no error or notice is
  // raised, but the active place is still released below.
  if (const JobState* job = state().job(bookId)) {
    publish(job->copyWith({.waitingForModel = false,
                           .running = false,
                           .stage = QString(job_stage::kError),
                           .error = QString(job_code::kModelDownloadFailed)}));
    failModelDownload(bookId);
  }
  finishActive(bookId);
}

// The error is logged even for a cancelled or disposed run, and only then is the reaction skipped.
// The job gets a fixed code, not the exception's text, and that same code is passed to
// notifyFailed.
void TranscribeJobsController::onStreamError(const QString& bookId, std::exception_ptr error) {
  AppLog::error("transcribe-stream", error);
  if (disposed_ || cancelling_.contains(bookId)) return;
  try {
    if (const JobState* job = state().job(bookId)) {
      publish(job->copyWith({.running = false,
                             .stage = QString(job_stage::kError),
                             .error = QString(job_code::kTranscriptionFailed)}));
      failBackground(bookId);
      runDetached(notifyFailed(bookId, job_code::kTranscriptionFailed));
    }
  } catch (...) {
    diagnostics::ignoreFailure("transcribe.events.failed");
  }
  // Kept outside the try block so that the queue moves on even if publishing or the notice throws.
  finishActive(bookId);
}

// The single exit for a job, whichever way it ended. The test-first mark and the start guard are
// cleared for whatever book is named; the rest needs that book to be the active one, so a second
// call for the same ending stops at the check.
void TranscribeJobsController::finishActive(const QString& bookId) {
  forgetTestFirst(bookId);
  runDetached(clearGuard(bookId, guard_reason::kFinished));
  if (activeBook_ != bookId) return;
  const JobState* job = state().job(bookId);
  // The stage is recorded while the job's last published state still describes how it ended;
  // callers publish before they come here.
  crashKeys_->transcriptionEnded(bookId, job ? job->stage : QString(guard_reason::kFinished));
  // The active book must be cleared before persistPending, since pendingBooks puts it in the list
  // without looking at its stage. It must also be clear before drain looks for the next job.
  activeBook_.reset();
  tokens_.erase(bookId);
  meta_.erase(bookId);
  lastProgressMs_.erase(bookId);
  stallRetries_.erase(bookId);
  persistPending();
  // The wake hold is kept while more books are queued, so it is not let go and taken again between
  // two jobs.
  if (queue_.isEmpty()) releaseWake();
  runDetached(drain());
}

// ---- persistence ----

QStringList TranscribeJobsController::pendingBooks() const {
  // Builds the list without duplicates: the active book, then the queue in its order, then other
  // unfinished jobs. With A active, B queued and jobs A, B and C in the state, where C is
  // unfinished and not paused, the result is A, B, C.
  QStringList pending;
  auto add = [&](const QString& id) {
    if (!pending.contains(id)) pending.append(id);
  };
  if (activeBook_) add(*activeBook_);
  for (const QString& id : queue_) add(id);
  for (const JobState& job : state().jobs()) {
    // Jobs that are finished, failed, paused or waiting for redos are not work to resume. The
    // filter covers just this loop: the active book and queued books were already added whatever
    // their stage.
    if (job.done || job.error || job.stage == job_stage::kAwaitsRedo || job.stage == job_stage::kPaused) continue;
    if (paused_.contains(job.bookId)) continue;
    add(job.bookId);
  }
  return pending;
}

void TranscribeJobsController::persistPending() {
  // The store and the list are passed as parameters instead of captured. Parameters live in the
  // coroutine itself, while the lambda object is gone as soon as this method returns, possibly
  // before the write has finished.
  auto write = [](JobStore* store, QStringList pending) -> QCoro::Task<void> { co_await store->writePending(pending); };
  runDetached(write(&store_, pendingBooks()));
}

QCoro::Task<void> TranscribeJobsController::persistPendingAndAcknowledgeDatabase(QString bookId) {
  const auto dao = books();
  QPointer<TranscribeJobsController> self(this);
  const QStringList pending = pendingBooks();
  // The list is written first, and the database is told only if that succeeded. A failed write
  // therefore leaves the book unacknowledged there, instead of flagged with no pending list behind
  // it.
  const bool written = co_await store_.writePending(pending);
  if (!self || !written || !dao) co_return;
  try {
    co_await dao->setAutoTranscribePending(bookId);
  } catch (...) {
    diagnostics::ignoreFailure("transcribe.events.autoPending");
  }
}

QCoro::Task<void> TranscribeJobsController::clearGuard(QString bookId, QString reason) {
  QPointer<TranscribeJobsController> self(this);
  const bool cleared = co_await store_.clearNativeStartGuard(bookId, reason);
  // The remembered crash goes away only when the store reports that it cleared the guard, so
  // memory and storage agree.
  if (self && cleared) nativeCrash_.erase(bookId);
}

QCoro::Task<void> TranscribeJobsController::armGuard(QString bookId, EngineModel model) {
  QPointer<TranscribeJobsController> self(this);
  const QString modelId = engineModelId(model);
  // The crash context is gathered and recorded before the guard is armed, so a guard found later
  // has a description of the run recorded ahead of it. The controller may end during either wait,
  // hence the check after each.
  auto context = co_await crashContextFor(bookId, modelId);
  if (!self) co_return;
  co_await crashKeys_->transcriptionStarted(context);
  if (!self) co_return;
  co_await store_.armNativeStartGuard(bookId, model);
}

QString TranscribeJobsController::durationBucket(qint64 ms) {
  // Each upper bound belongs to the next bucket: 1,800,000 ms, exactly 30 minutes, gives "30m-2h",
  // and 9,000,000 ms, 2.5 hours, gives "2-5h". Zero or a negative length counts as unknown.
  if (ms <= 0) return QStringLiteral("unknown");
  if (ms < 1'800'000) return QStringLiteral("<30m");
  if (ms < 7'200'000) return QStringLiteral("30m-2h");
  if (ms < 18'000'000) return QStringLiteral("2-5h");
  if (ms < 36'000'000) return QStringLiteral("5-10h");
  if (ms < 72'000'000) return QStringLiteral("10-20h");
  return QStringLiteral("20h+");
}

QCoro::Task<diagnostics::TranscriptionCrashContext> TranscribeJobsController::crashContextFor(QString bookId,
                                                                                              QString modelId) {
  const auto dao = books();
  const QString unknown = QStringLiteral("unknown");
  // Starts with every detail unknown, so that a missing database or book still gives a usable
  // context holding the book and model ids.
  diagnostics::TranscriptionCrashContext context{bookId, modelId, unknown, unknown, 0, unknown};
  if (!dao) co_return context;
  try {
    const auto book = co_await dao->findById(bookId);
    if (!book) co_return context;
    std::optional<db::AudioSourceRecord> source;
    if (book->audioSourceId && !book->audioSourceId->isEmpty()) {
      source = co_await dao->audioSources().findAudioSource(*book->audioSourceId);
    }
    QString format = diagnostics::audioFormatOf(book->audioPath);
    // The book's path is asked first; the source's display name helps when the path does not
    // reveal the format.
    if (format == unknown && source) format = diagnostics::audioFormatOf(source->displayName);
    const auto chapters = co_await dao->chaptersFor(bookId);
    context.bookFormat = format;
    context.bookMime = diagnostics::audioMimeOf(source ? source->mimeType : std::nullopt);
    context.chapterCount = int(chapters.size());
    context.durationBucket = durationBucket(book->durationMs);
  } catch (...) {
    // Whatever was filled in before the failure is thrown away, so the context is either complete
    // or plainly unknown.
    context = diagnostics::TranscriptionCrashContext{bookId, modelId, unknown, unknown, 0, unknown};
  }
  co_return context;
}

// ---- background entry and notices ----

void TranscribeJobsController::pushJob(const QString& bookId) {
  const JobState* job = state().job(bookId);
  if (!job || !services_.background) return;
  // The entry is refreshed just for a job that is running, waiting for its model or queued. This
  // keeps a late push from bringing back an entry that was removed when the job ended.
  if (!job->running && !job->waitingForModel && job->stage != job_stage::kQueued) return;
  QPointer<TranscribeJobsController> self(this);
  const auto meta = meta_.find(bookId);
  background::BgJobExtras extras;
  // Title and cover come from the cache that ensureMetaThenPush fills. A push made before that,
  // such as the one for a missing model, may go out with an empty title and no cover.
  if (meta != meta_.end()) extras.coverPath = meta->second.coverPath;
  // Pausing removes the job's background entry, and these functions with it,
  // so each works on copies of what it captured.
  extras.onTimeout = [self, bookId] {
    const QPointer<TranscribeJobsController> owner = self;
    const QString id = bookId;
    if (owner) owner->pause(id, QString::fromUtf8(kBackgroundLimitMessage));
  };
  services_.background->upsert(
      backgroundKey(bookId), background::BgKind::transcribe,
      [self, bookId] {
        const QPointer<TranscribeJobsController> owner = self;
        const QString id = bookId;
        if (owner) owner->pause(id);
      },
      "/book/" + bookId, meta != meta_.end() ? meta->second.title : QString(), std::move(extras));
}

QCoro::Task<void> TranscribeJobsController::ensureMetaThenPush(QString bookId) {
  const auto dao = books();
  QPointer<TranscribeJobsController> self(this);
  // The book is looked up once and cached until finishActive erases it, so frequent progress
  // events do not each query the database. A failed lookup still pushes the entry, without a
  // title, and the next event tries again.
  if (!meta_.contains(bookId) && dao) {
    try {
      const auto book = co_await dao->findById(bookId);
      if (!self) co_return;
      if (book) meta_[bookId] = Meta{book->title, storage::resolvedCoverPath(*services_.paths, *book)};
    } catch (...) {
      diagnostics::ignoreFailure("transcribe.events.meta");
    }
  }
  if (self) pushJob(bookId);
}

void TranscribeJobsController::failBackground(const QString& bookId) {
  if (services_.background) services_.background->fail(backgroundKey(bookId));
}

void TranscribeJobsController::removeBackground(const QString& bookId) {
  if (services_.background) services_.background->remove(backgroundKey(bookId));
}

// Reads the title at the moment of the notice, and doubles as a check that the book still exists.
// A deleted book, a failed lookup or a disposed controller gives nothing, and notifyDone and
// notifyFailed then stay silent.
QCoro::Task<std::optional<QString>> TranscribeJobsController::liveTitle(QString bookId) {
  const auto dao = books();
  if (disposed_ || !dao) co_return std::nullopt;
  QPointer<TranscribeJobsController> self(this);
  try {
    const auto book = co_await dao->findById(bookId);
    if (!book || !self || disposed_) co_return std::nullopt;
    co_return book->title;
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<void> TranscribeJobsController::notifyDone(QString bookId) {
  const auto title = co_await liveTitle(bookId);
  if (!title) co_return;
  // The event is sent even when no notice function is set; both depend on the title having been
  // found.
  if (services_.events) services_.events->add(events::TranscriptReady{bookId});
  if (services_.notifyTranscriptReady) services_.notifyTranscriptReady(bookId, *title);
}

QCoro::Task<void> TranscribeJobsController::notifyFailed(QString bookId, QString code) {
  const auto title = co_await liveTitle(bookId);
  if (!title || !services_.notifyTranscriptFailed) co_return;
  // The reader's text for the code, in the application's language.
  const notifications::NotificationCopy copy = notifications::NotificationCopy::fromPrefs(services_.prefs.get());
  services_.notifyTranscriptFailed(bookId, *title, localizedTranscriptionError(*copy.localizations, code));
}

void TranscribeJobsController::failModelDownload(const QString& bookId) {
  failBackground(bookId);
  runDetached(notifyFailed(bookId, job_code::kModelDownloadFailed));
}

// ---- word counts ----

qint64 TranscribeJobsController::countTranscriptWords(const QByteArray& text) {
  cappedjson::JsonCaps caps;
  // Uses the same size limit as persistCumulativeWordCount applies to the file before reading it.
  caps.maxBytes = transcripts::kMaxTranscriptFileBytes;
  const auto read = cappedjson::readCappedJson(text, caps);
  // A transcript is expected as an array with one inner array per line and one element per word:
  // lines of 2 and 3 elements give 5. Text that is too large, unreadable or not an array counts as
  // 0, and entries that are not arrays are skipped.
  if (!read.ok() || !read.value.is_array()) return 0;
  qint64 words = 0;
  for (const auto& line : read.value) {
    if (line.is_array()) words += qint64(line.size());
  }
  return words;
}

QCoro::Task<void> TranscribeJobsController::persistWordCount(QString bookId, qint64 words,
                                                             std::optional<qint64> durationMs) {
  const auto dao = books();
  const auto stats = analytics();
  if (disposed_ || !dao || !stats) co_return;
  QPointer<TranscribeJobsController> self(this);
  try {
    const auto book = co_await dao->findById(bookId);
    if (!book || !self || disposed_) co_return;
    // A caller that counted only some chapters passes their summed length; otherwise the book's
    // full length is used.
    const qint64 duration = durationMs.value_or(book->durationMs);
    std::optional<double> perMinute;
    // 9,000 words over 3,600,000 ms, which is 60 minutes, gives 150 per minute. Without a positive
    // length the rate stays unset, which also avoids dividing by zero.
    if (duration >= 1) perMinute = double(words) / (double(duration) / 60'000.0);
    const auto stored = co_await stats->getBookWordCount(bookId);
    if (!self || disposed_) co_return;
    // The day is read before the writes begin: from there on nothing of the
    // queue is touched, so the book's count and the day's increase land
    // together even when the queue ends (the app quits) between them.
    const QString today = QDateTime::fromMSecsSinceEpoch(nowMs()).toString(QStringLiteral("yyyy-MM-dd"));
    const qint64 previous = stored ? stored->wordsTranscribed : 0;
    co_await stats->upsertBookWordCount(bookId, words, words, perMinute);
    // The day receives just the increase: going from 4,000 stored words to 5,500 adds 1,500, and
    // storing the same count again adds nothing. A lower count replaces the book's number but
    // takes nothing from the day.
    if (words - previous > 0) {
      db::DailyWordsDelta delta;
      delta.wordsTranscribed = words - previous;
      co_await stats->addToDailyWords(today, delta);
    }
  } catch (...) {
    diagnostics::ignoreFailure("transcribe.events.dailyWords");
  }
}

QCoro::Task<void> TranscribeJobsController::persistCumulativeWordCount(QString bookId) {
  const auto dao = books();
  if (disposed_ || !dao) co_return;
  QPointer<TranscribeJobsController> self(this);
  qint64 total = 0;
  qint64 duration = 0;
  try {
    const auto chapters = co_await dao->chaptersFor(bookId);
    // The loop below reads the paths from the controller's services, so it must not start once the
    // controller is gone.
    if (!self) co_return;
    for (const auto& chapter : chapters) {
      const auto path = transcripts::chapterTranscriptFile(*services_.paths, bookId, int(chapter.chapterIndex));
      if (!path) continue;
      QFile file(*path);
      // The size is checked before the file is read, so an oversized transcript is not loaded into
      // memory. A missing or unreadable file just leaves its chapter out.
      if (!file.exists() || file.size() > transcripts::kMaxTranscriptFileBytes || !file.open(QIODevice::ReadOnly)) {
        continue;
      }
      const qint64 count = countTranscriptWords(file.readAll());
      // A chapter without words adds no length either, so the rate covers transcribed audio alone.
      // A 10-minute chapter with 1,500 words beside an untranscribed 20-minute one gives 150 words
      // per minute, not 50.
      if (count <= 0) continue;
      total += count;
      duration += chapter.durationMs;
    }
  } catch (...) {
    co_return;
  }
  const std::optional<qint64> summed = duration;
  // When no words are found, the stored count is left alone instead of being overwritten with
  // zero.
  if (total > 0) co_await persistWordCount(bookId, total, summed);
}

}  // namespace vn::transcription
