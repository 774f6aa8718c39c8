// EbookAlignmentController: starting, queueing, running, stopping and resuming jobs.
#include "shared/core/alignment/controller/ebook_alignment_controller.h"

#include "shared/core/acoustic/wav2vec2_inference.h"
#include "shared/core/acoustic/wav2vec2_model_unavailable.h"
#include "shared/core/alignment/inputs/ebook_sync_pipeline_exception.h"
#include "shared/core/alignment/jobs/ebook_sync_source_snapshot.h"
#include "shared/core/alignment/reader_document/ebook_reader_document_controller.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio/transcription_keep_alive.h"
#include "shared/core/audio_ingest/audio_processing_lease_provider.h"
#include "shared/core/background/background_progress_providers.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/book_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/wakelock/screen_wake_lock.h"
#include "shared/core/player/now_playing.h"
#include "shared/core/services/async_value.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/whisper/decoder/audio_decoder.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <cstdio>
#include <set>
#include <stdexcept>

namespace vn::alignmentcontroller {

using alignmentjobs::EbookSyncJobUpdate;
using Stage = EbookAlignmentJobStage;

// What the controller remembers about one book between calls. drain() makes the two gates for a
// run and runJob() drops them when it ends. stop() raises generation, and startFor() and resume()
// compare it with the value they began with to learn that a stop overtook them while they were
// suspended. stopReason outlives the stop itself: it keeps stopped() true until enqueueJob()
// clears it for a new run.
struct EbookAlignmentController::Book {
  std::shared_ptr<async::AsyncGate> runFinished;
  std::shared_ptr<async::AsyncGate> stopSignal;
  std::optional<QString> stopReason;
  std::optional<async::SharedTask<std::optional<QString>>> startInFlight;
  int generation = 0;
};

namespace {

QString entryId(const QString& bookId) { return QStringLiteral("ebook:") + bookId; }

// A null or open gate returns at once. The gate is taken by value because runJob() drops the
// Book's pointer before it opens the gate, and the waiter's copy keeps the object alive until
// then.
QCoro::Task<void> waitFor(std::shared_ptr<async::AsyncGate> gate) {
  if (gate && !gate->isOpen()) co_await qCoro(gate.get(), &async::AsyncGate::done);
}

// The job error code and log tag of a run's failure.
std::pair<QString, QString> classify(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const alignmentinputs::EbookSyncPipelineException& e) {
    diagnostics::AppLog::error(QStringLiteral("ebook-sync-") + e.code(), e);
    return {e.code(), QStringLiteral("ebook-sync-") + e.code()};
  } catch (const acoustic::Wav2Vec2ModelUnavailable& e) {
    diagnostics::AppLog::error(QStringLiteral("ebook-sync-model"), e);
    const QString message = QString::fromUtf8(e.what());
    std::printf("[ebook-sync-model] %s\n", message.toUtf8().constData());
    std::fflush(stdout);
    // The message text alone decides between the two codes: "checksum mismatch" gives
    // model_unavailable, while a message with none of these phrases gives processing_failed.
    // Rewording the exception's messages therefore changes the code stored on the job.
    const bool missing = message.contains(QLatin1String("missing from this build")) ||
                         message.contains(QLatin1String("checksum")) || message.contains(QLatin1String("integrity"));
    return {missing ? QStringLiteral("model_unavailable") : QStringLiteral("processing_failed"),
            QStringLiteral("ebook-sync-model")};
  } catch (...) {
    diagnostics::AppLog::error(QStringLiteral("ebook-sync"), std::current_exception());
    return {QStringLiteral("processing_failed"), QStringLiteral("ebook-sync")};
  }
}

// The keep-alive's calls, each left to finish on its own (a failure is logged
// by the keep-alive).
EbookAlignmentControllerDeps::KeepAlive keepAliveCalls(std::shared_ptr<audio::TranscriptionKeepAlive> keepAlive) {
  // The three calls share ownership of the keep-alive, so it lives as long as the last of them.
  EbookAlignmentControllerDeps::KeepAlive calls;
  calls.acquire = [keepAlive](bool playing) { diagnostics::runDetached(keepAlive->acquire(playing)); };
  calls.release = [keepAlive] { diagnostics::runDetached(keepAlive->release()); };
  calls.setBookState = [keepAlive](bool playing, bool withBook) {
    diagnostics::runDetached(keepAlive->setBookState(playing, withBook));
  };
  return calls;
}

}  // namespace

// Fills in the dependencies that were left empty, then starts recovery. The lease is checked
// first, so a controller without one throws before any work begins.
EbookAlignmentController::EbookAlignmentController(EbookAlignmentControllerDeps deps)
    : Notifier(EbookAlignmentJobsState{}), deps_(std::move(deps)) {
  if (!deps_.lease) throw std::invalid_argument("Read-along alignment needs the audio processing lease it runs in.");
  // Only acquire is tested: whoever supplies it must supply release and setBookState too, as the
  // three are replaced together or not at all.
  if (!deps_.keepAlive.acquire) deps_.keepAlive = keepAliveCalls(std::make_shared<audio::TranscriptionKeepAlive>());
  if (!deps_.requireModel) {
    deps_.requireModel = [paths = deps_.paths](acoustic::Wav2Vec2ModelProgressCallback onProgress) -> QCoro::Task<QString> {
      // The manager is a local of the coroutine, so it stays alive in the coroutine's frame while
      // the model is being fetched or verified.
      acoustic::Wav2Vec2ModelManager manager(
          acoustic::Wav2Vec2ModelSources::application([paths] { return paths->models(); }));
      co_return co_await manager.requireVerifiedModel(std::move(onProgress));
    };
  }
  if (!deps_.createPipeline) {
    deps_.createPipeline = [resolver = deps_.resolver, paths = deps_.paths, lease = deps_.lease](audioingest::LeaseHold hold) {
      alignmentpipeline::EbookSyncPipelineOptions options;
      // Decoding happens inside a run that already has the lease, so the run's own hold is passed
      // down to decodeChunk along with the lease. The decoder is built per chunk and lives in this
      // coroutine's frame until the chunk is done.
      options.decode = [hold, paths, lease](QString input, qint64 startMs, qint64 durationMs) -> QCoro::Task<std::vector<float>> {
        whisperdecoder::AudioDecoder::Options setup;
        setup.paths = paths;
        setup.lease = lease;
        whisperdecoder::AudioDecoder decoder(std::move(setup));
        QCoro::Task<std::vector<float>> decoding = decoder.decodeChunk(input, startMs, durationMs, hold);
        co_return co_await std::move(decoding);
      };
      options.resolver = resolver;
      options.paths = paths;
      return std::make_unique<alignmentpipeline::EbookSyncPipeline>(std::move(options));
    };
  }
  // A QCoro task starts running when it is called, so recovery is under way before the constructor
  // returns. The lambda captures nothing and takes self as a parameter, because a coroutine's
  // parameters live in its frame while captures die with the lambda object. The bool only gives
  // the shared task a value to carry.
  QCoro::Task<bool> recovering = [](EbookAlignmentController* self) -> QCoro::Task<bool> {
    co_await self->recover();
    co_return true;
  }(this);
  recovery_.emplace(std::move(recovering));
}

// Liveness ends before dispose() opens the stop gates: a runJob() woken by them then finds
// run.ended() and returns without touching the members.
EbookAlignmentController::~EbookAlignmentController() {
  liveness_.end();
  dispose();
}

// Creates the entry on first use. The reference stays valid while other books are added, which the
// coroutines here rely on when they keep it across a suspension.
EbookAlignmentController::Book& EbookAlignmentController::book(const QString& bookId) {
  std::unique_ptr<Book>& slot = books_[bookId];
  if (!slot) slot = std::make_unique<Book>();
  return *slot;
}

// True once the controller is disposed or the book has a stop reason. The steps of a run ask this
// again after a suspension, since a stop can arrive during any of them.
bool EbookAlignmentController::stopped(const QString& bookId) { return disposed_ || book(bookId).stopReason.has_value(); }

QCoro::Task<void> EbookAlignmentController::recovered() {
  const async::SharedTask<bool> recovery = *recovery_;
  (void)co_await recovery.wait();
}

// Changes after disposal are dropped here, so callers need not check before they report progress.
void EbookAlignmentController::put(EbookAlignmentJob job) {
  if (!disposed_) setState(state().put(std::move(job)));
}

// Builds the shown job afresh from the row, so the timing and chapter fields of an earlier run are
// not carried over. A given status replaces the row's for display only; enqueueJob() passes
// "queued" this way.
void EbookAlignmentController::show(const db::EbookSyncJob& row, std::optional<QString> status) {
  EbookAlignmentJob job;
  job.bookId = row.bookId;
  job.stage = ebookAlignmentStageOf(status.value_or(row.status));
  job.progress = row.progress;
  job.errorCode = row.errorCode;
  job.detail = row.stage;
  put(std::move(job));
}

// The first caller's task is kept in startInFlight and later callers wait on the same one, so two
// quick requests make one claim. The generation is read here, before anything suspends, so a stop
// that comes later is noticed.
QCoro::Task<std::optional<QString>> EbookAlignmentController::start(QString bookId) {
  Book& b = book(bookId);
  if (b.startInFlight && !b.startInFlight->isReady()) {
    const async::SharedTask<std::optional<QString>> inFlight = *b.startInFlight;
    co_return co_await inFlight.wait();
  }
  const async::SharedTask<std::optional<QString>> task(startFor(bookId, b.generation));
  b.startInFlight = task;
  std::optional<QString> result;
  // The error is held back so that startInFlight is cleared on failure as well, and is rethrown
  // afterwards.
  std::exception_ptr error;
  try {
    result = co_await task.wait();
  } catch (...) {
    error = std::current_exception();
  }
  // A task that is ready can already have been replaced by a newer start; the comparison leaves
  // that newer one in place.
  if (b.startInFlight && *b.startInFlight == task) b.startInFlight.reset();
  if (error) std::rethrow_exception(error);
  co_return result;
}

void EbookAlignmentController::enqueue(QString bookId) {
  // Nobody awaits this coroutine, so what it needs is passed as parameters, which its frame keeps,
  // and not captured.
  [](EbookAlignmentController* self, async::Liveness::Run run, QString id) -> QCoro::Task<void> {
    QCoro::Task<std::optional<QString>> starting = self->start(id);
    const std::optional<QString> failure = co_await std::move(starting);
    // run.ended() has to come first: once the controller is destroyed, self must not be read.
    if (run.ended() || !failure || self->disposed_) co_return;
    EbookAlignmentJob job;
    job.bookId = id;
    job.stage = Stage::failed;
    job.errorCode = failure;
    job.detail = QStringLiteral("queued");
    self->put(std::move(job));
  }(this, liveness_.run(), bookId);
}

// Checks the book, its import state and its audio, then claims a job row and queues it. The checks
// come before the claim, so a book that cannot run leaves no row behind. Returns nothing when a
// job is queued or one already exists, otherwise a failure code.
QCoro::Task<std::optional<QString>> EbookAlignmentController::startFor(QString bookId, int generation) {
  const QString cancelled = QStringLiteral("cancelled");
  co_await recovered();
  if (disposed_) co_return cancelled;
  const std::optional<db::Book> row = co_await deps_.db->bookDao().findById(bookId);
  if (!row) co_return QString::fromLatin1(alignmentjobs::kClaimBookMissing);
  if (row->audioImportState != QLatin1String("ready")) co_return QString::fromLatin1(alignmentjobs::kClaimImportNotReady);
  if (deps_.resolver) {
    const std::vector<db::BookChapter> chapters = co_await deps_.db->bookDao().chaptersFor(bookId);
    // The set removes duplicates: a book with three chapters in one file is checked once. The
    // book's own path is used when it has no chapters.
    std::set<std::pair<QString, QString>> pairs;
    if (chapters.empty()) pairs.emplace(row->audioSourceId.value_or(QString()), row->audioPath);
    for (const db::BookChapter& c : chapters) pairs.emplace(c.audioSourceId.value_or(QString()), c.audioPath);
    for (const auto& [sourceId, path] : pairs) {
      const std::optional<QString> id = sourceId.isEmpty() ? std::nullopt : std::optional<QString>(sourceId);
      const std::optional<QString> audioPath = path;
      const audio::AudioSourceAccessState access = co_await deps_.resolver->check(id, audioPath);
      if (access != audio::AudioSourceAccessState::available) {
        co_return QString::fromLatin1(alignmentjobs::kClaimAudioMissing);
      }
    }
  }
  Book& b = book(bookId);
  // The checks above suspended, so a stop may have come in between; leaving here avoids claiming a
  // row that would at once have to be stopped.
  if (disposed_ || b.generation != generation) co_return cancelled;
  const alignmentjobs::EbookSyncJobClaim claim = co_await deps_.store->claimJob(bookId);
  if (claim.failure) co_return claim.failure;
  if (!disposed_ && b.generation == generation) {
    // A reused claim is a job that already exists, so it is not queued again. It is shown only if
    // the state has nothing for the book, which keeps newer live progress from being overwritten
    // by the row.
    if (claim.reused) {
      if (!state().jobs.count(bookId)) show(*claim.job);
    } else {
      enqueueJob(*claim.job);
    }
    co_return std::nullopt;
  }
  // The stop arrived while the claim was being written. For example, start() began at generation 0
  // and pause() raised it to 1: the new row is set to "paused" and the caller gets "cancelled". A
  // reused row was not made by this start, so it is left alone.
  if (!claim.reused) {
    const QString reason = b.stopReason.value_or(cancelled);
    co_await deps_.store->updateJob(claim.job->id, reason);
  }
  co_return cancelled;
}

// Puts a job at the end of the queue unless the same job id is already running or waiting.
void EbookAlignmentController::enqueueJob(db::EbookSyncJob job) {
  if (disposed_ || (running_ && running_->id == job.id)) return;
  for (const db::EbookSyncJob& queued : queue_) {
    if (queued.id == job.id) return;
  }
  // Must be cleared before drain(): a reason left from an earlier stop would make stopped() true
  // and end the new run before it did anything.
  book(job.bookId).stopReason.reset();
  queue_.push_back(job);
  show(job, QStringLiteral("queued"));
  // Not awaited: drain() runs up to its first suspension here and then continues on its own, or
  // returns at once if another job is running.
  drain();
}

// Takes the front job, runs it, and calls itself for the next one. running_ is set before the
// first suspension, so a second drain() returns at its first line and two jobs cannot run
// together.
QCoro::Task<void> EbookAlignmentController::drain() {
  if (disposed_ || running_ || queue_.empty()) co_return;
  const auto run = liveness_.run();
  const db::EbookSyncJob job = queue_.front();
  queue_.pop_front();
  running_ = job;
  Book& b = book(job.bookId);
  // The gates have to exist before runJob(), which copies them on entry; from here stop() can
  // signal this run and wait for its end.
  b.runFinished = std::make_shared<async::AsyncGate>();
  b.stopSignal = std::make_shared<async::AsyncGate>();
  co_await runJob(job);
  if (!run.ended() && !disposed_) drain();
}

// Runs one job inside the lease, records a failure, and then undoes what the run set up, whether
// it succeeded, failed or was stopped.
QCoro::Task<void> EbookAlignmentController::runJob(db::EbookSyncJob job) {
  const auto run = liveness_.run();
  Book& b = book(job.bookId);
  // Local copies, because stop() resets the Book's stopSignal as soon as it has opened it, while
  // the lease still needs the gate.
  const std::shared_ptr<async::AsyncGate> runFinished = b.runFinished;
  const std::shared_ptr<async::AsyncGate> stopSignal = b.stopSignal;
  std::exception_ptr error;
  try {
    const std::optional<db::Book> row = co_await deps_.db->bookDao().findById(job.bookId);
    if (!row) throw std::runtime_error("book_missing");
    if (!stopped(job.bookId)) {
      const db::Book current = *row;
      audioingest::AudioProcessingLease::Work<bool> work = [this, job, current](audioingest::LeaseHold hold) {
        // The inner lambda takes copies as parameters so that the job, the row and the hold live
        // in the coroutine's frame even after the outer function object is gone.
        return [](EbookAlignmentController* self, db::EbookSyncJob j, db::Book r,
                  audioingest::LeaseHold h) -> QCoro::Task<bool> {
          co_await self->body(j, r, h);
          co_return true;
        }(this, job, current, std::move(hold));
      };
      QCoro::Task<std::optional<bool>> leased = deps_.lease->runCancellable<bool>(std::move(work), stopSignal);
      (void)co_await std::move(leased);
    }
  } catch (...) {
    // C++ does not allow co_await in a catch block, so the error is kept and handled below, where
    // finish() can be awaited.
    error = std::current_exception();
  }
  if (error && !run.ended()) {
    const auto [code, tag] = classify(error);
    (void)tag;
    // An error after a stop is often just the stop's effect. It is logged by classify(), but the
    // row keeps the status that stop() writes instead of becoming needs_attention.
    if (!stopped(job.bookId)) co_await finish(job, code);
  }
  if (run.ended()) co_return;
  pipeline_.reset();
  if (deps_.background) deps_.background->remove(entryId(job.bookId));
  releaseKeepAwake();
  // running_ is emptied before runFinished opens. resume() waits on that gate and then queues the
  // same job id, which enqueueJob() would ignore if the job still counted as running.
  running_.reset();
  b.runFinished.reset();
  b.stopSignal.reset();
  runFinished->open();
}

// Marks the job needs_attention with the code, then reads the row back, so the state shows what
// the store really holds even if it did not take the update.
QCoro::Task<void> EbookAlignmentController::finish(db::EbookSyncJob job, QString code) {
  EbookSyncJobUpdate update;
  update.errorCode = code;
  co_await deps_.store->updateJob(job.id, QStringLiteral("needs_attention"), update);
  const std::optional<db::EbookSyncJob> again = co_await deps_.store->getJob(job.id);
  if (again) show(*again);
}

// Called again as the run moves on; the entry id is the same for a book ("ebook:42" for book 42),
// so the entry is updated in place. The callbacks can be kept by the background controller beyond
// this object's life, hence the liveness check in them.
void EbookAlignmentController::registerBackground(const db::Book& row, background::BgKind kind) {
  if (!deps_.background) return;
  const QString id = row.id;
  const auto run = liveness_.run();
  auto pauseIt = [this, run, id] {
    if (!run.ended()) pause(id);
  };
  background::BgJobExtras extras;
  extras.coverPath = storage::resolvedCoverPath(*deps_.paths, row);
  extras.onTimeout = pauseIt;
  extras.onRetry = [this, run, id] {
    if (!run.ended()) resume(id);
  };
  deps_.background->upsert(entryId(id), kind, pauseIt, QStringLiteral("/book/") + id, row.title, extras);
}

// The work of one run: get the model, run the pipeline, check that the source is unchanged,
// publish. It returns early without an error when the book is stopped, and leaves the cleanup to
// runJob().
QCoro::Task<void> EbookAlignmentController::body(db::EbookSyncJob job, db::Book row, audioingest::LeaseHold hold) {
  const QString id = job.bookId;
  if (stopped(id)) co_return;
  // The store can refuse the change; the run then ends quietly and nothing is shown as failed.
  if (!co_await deps_.store->updateJob(job.id, QStringLiteral("running"))) co_return;
  // Looks up the shown job at the moment of use, so that copyWith() builds on the latest values
  // and not on those from the start of the run.
  auto entry = [this, id] {
    const auto it = state().jobs.find(id);
    if (it != state().jobs.end()) return it->second;
    EbookAlignmentJob fresh;
    fresh.bookId = id;
    return fresh;
  };
  put(entry().copyWith(QStringLiteral("waiting_for_model"), Stage::waitingForModel, 0));
  registerBackground(row, background::BgKind::model);
  takeKeepAwake();
  acoustic::Wav2Vec2ModelProgressCallback onModel =
      [this, id, row, entry](acoustic::Wav2Vec2ModelDownloadProgress progress) -> QCoro::Task<void> {
    if (!stopped(id)) {
      // The stage text moves from waiting_for_model to preparing_model with the first progress
      // report, so a model that reports none goes straight on to analysing.
      put(entry().copyWith(QStringLiteral("preparing_model"), Stage::waitingForModel, progress.fraction()));
      registerBackground(row, background::BgKind::model);
    }
    co_return;
  };
  QCoro::Task<QString> model = deps_.requireModel(std::move(onModel));
  (void)co_await std::move(model);
  if (stopped(id)) co_return;
  // The starting point for measuring speed, passed unchanged with later progress. A job resumed at
  // 0.4 that reaches 0.6 has done 0.2 in this run; counting from 0 would credit it with work done
  // earlier.
  const QDateTime rateStart = QDateTime::currentDateTime();
  const double rateProgress = job.progress;
  put(entry().copyWith(QStringLiteral("analysing"), Stage::running, job.progress, rateStart, rateProgress));
  registerBackground(row, background::BgKind::ebook);
  // Kept in the member so that stop(), dispose() and a refused progress update can cancel it;
  // runJob() destroys it after this coroutine has ended.
  pipeline_ = deps_.createPipeline(hold);
  alignmentpipeline::EbookSyncPipeline* pipeline = pipeline_.get();
  diagnostics::AppLog::breadcrumb(QStringLiteral("ebook-sync: starting timing with onnxruntime_cpu"));
  const std::vector<db::BookChapter> chapters = co_await deps_.db->bookDao().chaptersFor(id);

  alignmentpipeline::EbookSyncPipeline::ProgressCallback onProgress =
      [this, job, row, id, entry, rateStart, rateProgress](alignmentpipeline::EbookSyncProgress p) -> QCoro::Task<void> {
    if (stopped(id)) co_return;
    EbookSyncJobUpdate update;
    update.stage = p.stage;
    update.progress = p.progress;
    update.sourceIdentity = p.sourceIdentity;
    update.checkpointPath = storage::lastPathComponent(p.checkpointPath);
    // The row is written before the state is shown, so the display does not run ahead of what a
    // later resume would find.
    const bool accepted = co_await deps_.store->updateJob(job.id, QStringLiteral("running"), update);
    if (!accepted) {
      // A refused update means the row no longer accepts this run's progress. Setting the reason
      // makes stopped() true for the rest of the run, and cancelling the pipeline ends the work.
      book(id).stopReason = QStringLiteral("cancelled");
      if (pipeline_) pipeline_->cancel();
      co_return;
    }
    if (stopped(id)) co_return;
    EbookAlignmentJob next = entry().copyWith(p.stage, Stage::running, p.progress, rateStart, rateProgress);
    next.processedMs = p.processedMs;
    next.totalMs = p.totalMs;
    next.chapter = p.chapter;
    put(std::move(next));
    registerBackground(row, background::BgKind::ebook);
  };
  alignmentpipeline::EbookSyncPipeline::PartialCallback onPartial =
      [this, job, id](alignmentpipeline::EbookSyncPipelineResult partial) -> QCoro::Task<void> {
    if (stopped(id) || !partial.partial) co_return;
    // The book and its chapters are read again so that the snapshot describes them as they are at
    // this publish, not as they were when the run began. A refused partial publish does not end
    // the run.
    const std::optional<db::Book> current = co_await deps_.db->bookDao().findById(id);
    if (!current) co_return;
    const std::vector<db::BookChapter> rows = co_await deps_.db->bookDao().chaptersFor(id);
    const bool published = co_await deps_.store->publishPartial(
        job.id, storage::lastPathComponent(partial.artifactPath), alignmentjobs::ebookSyncSourceSnapshot(*current, rows),
        partial.sourceIdentity, partial.meanConfidence);
    if (published && !disposed_ && deps_.onPublished) deps_.onPublished(id);
  };
  QCoro::Task<alignmentpipeline::EbookSyncPipelineResult> running =
      pipeline->run(row, chapters, job, onPartial, onProgress, [this, id] { return stopped(id); });
  const alignmentpipeline::EbookSyncPipelineResult result = co_await std::move(running);
  // A cancelled pipeline may still return a result; it is not published, and the row is left to
  // stop().
  if (stopped(id)) co_return;
  if (result.publicationBlocker) {
    co_await finish(job, *result.publicationBlocker);
    co_return;
  }
  // The run can take long enough for the book's audio or text to change. The identity is computed
  // again from the current rows and compared with the one the result was made from; a difference,
  // or a deleted book, ends as source_changed.
  const std::optional<db::Book> current = co_await deps_.db->bookDao().findById(id);
  const std::vector<db::BookChapter> currentChapters = co_await deps_.db->bookDao().chaptersFor(id);
  QString identity;
  if (current) {
    QCoro::Task<QString> identifying = pipeline->sourceIdentity(*current, currentChapters);
    identity = co_await std::move(identifying);
  }
  if (!current || identity != result.sourceIdentity) {
    co_await finish(job, QStringLiteral("source_changed"));
    co_return;
  }
  // Reading the rows and computing the identity suspended, so this is the last chance for a stop
  // to prevent the publish.
  if (stopped(id)) co_return;
  const bool published = co_await deps_.store->publish(
      job.id, storage::lastPathComponent(result.artifactPath),
      alignmentjobs::ebookSyncSourceSnapshot(*current, currentChapters), result.sourceIdentity, result.meanConfidence);
  if (!published) {
    co_await finish(job, QStringLiteral("stale_job"));
    co_return;
  }
  // Only disposal is checked from here: the result is already published, so a stop that comes now
  // does not hold back the row's new state or onPublished.
  if (disposed_) co_return;
  const std::optional<db::EbookSyncJob> again = co_await deps_.store->getJob(job.id);
  if (again) show(*again);
  if (deps_.onPublished) deps_.onPublished(id);
}

// The returned task is dropped, but stop() runs up to its first suspension before this returns, so
// the generation, the reason and the queue are already changed.
void EbookAlignmentController::pause(QString bookId) { stop(bookId, QStringLiteral("paused")); }

QCoro::Task<void> EbookAlignmentController::cancelAndWait(QString bookId) {
  QCoro::Task<void> stopping = stop(bookId, QStringLiteral("cancelled"));
  co_await std::move(stopping);
}

// First the changes in memory, without suspending, so the run and any pending start notice at
// once; then the row in the store; last the wait for the run's end. A later stop replaces the
// reason, so pausing and then cancelling leaves "cancelled".
QCoro::Task<void> EbookAlignmentController::stop(QString bookId, QString reason) {
  const auto run = liveness_.run();
  Book& b = book(bookId);
  ++b.generation;
  b.stopReason = reason;
  if (b.stopSignal) {
    b.stopSignal->open();
    b.stopSignal.reset();
  }
  if (running_ && running_->bookId == bookId && pipeline_) pipeline_->cancel();
  // A job still waiting has no run to signal, so taking it out of the queue is enough to keep it
  // from starting.
  std::erase_if(queue_, [&bookId](const db::EbookSyncJob& j) { return j.bookId == bookId; });
  co_await recovered();
  // A start in flight may be about to claim a row. Waiting for it makes sure that latestForBook()
  // below finds that row and not an older one.
  if (b.startInFlight) {
    const async::SharedTask<std::optional<QString>> inFlight = *b.startInFlight;
    try {
      (void)co_await inFlight.wait();
    } catch (...) {
      // The start's own caller sees its error.
    }
  }
  if (run.ended()) co_return;
  const std::optional<db::EbookSyncJob> latest = co_await deps_.store->latestForBook(bookId);
  if (latest && co_await deps_.store->updateJob(latest->id, reason)) {
    const std::optional<db::EbookSyncJob> row = co_await deps_.store->getJob(latest->id);
    if (row) show(*row, reason);
  }
  // With no run the gate is null and this returns at once.
  co_await waitFor(b.runFinished);
}

// Puts the latest paused or needs_attention job back in the queue under its own row, so its stored
// progress is kept. Without a job it becomes a new start; with another status nothing happens. A
// stop during the waits changes the generation and ends the resume.
QCoro::Task<void> EbookAlignmentController::resume(QString bookId) {
  Book& b = book(bookId);
  const int generation = b.generation;
  co_await recovered();
  const std::optional<db::EbookSyncJob> latest = co_await deps_.store->latestForBook(bookId);
  if (disposed_ || b.generation != generation) co_return;
  if (!latest) {
    enqueue(bookId);
    co_return;
  }
  if (latest->status != QLatin1String("paused") && latest->status != QLatin1String("needs_attention")) co_return;
  // The job may be paused in the store while its run is still winding down; queued now, it would
  // be taken for the running job and ignored.
  if (running_ && running_->bookId == bookId) co_await waitFor(b.runFinished);
  if (disposed_ || b.generation != generation) co_return;
  if (!co_await deps_.store->updateJob(latest->id, QStringLiteral("queued"))) co_return;
  const std::optional<db::EbookSyncJob> again = co_await deps_.store->getJob(latest->id);
  if (!disposed_ && b.generation == generation && again) enqueueJob(*again);
}

// Paired with releaseKeepAwake() through keepAwake_, so repeated calls in either direction take or
// give back one hold.
void EbookAlignmentController::takeKeepAwake() {
  if (keepAwake_) return;
  keepAwake_ = true;
  if (deps_.screenWake) deps_.screenWake->acquire();
  // Whether a book is loaded: the player is not idle and holds a book.
  auto withBook = [hasNowPlaying = deps_.hasNowPlaying](const audio::PlayerState& state) {
    return state.processingState != audio::ProcessingState::idle && hasNowPlaying && hasNowPlaying();
  };
  if (deps_.watchPlayer) {
    // Captures copies of the calls and not this, so a late player event does not reach into the
    // controller.
    playerWatch_ = deps_.watchPlayer([setBookState = deps_.keepAlive.setBookState, withBook](const audio::PlayerState& state) {
      setBookState(state.playing, withBook(state));
    });
  }
  const audio::PlayerState now = deps_.playerState ? deps_.playerState() : audio::PlayerState{};
  deps_.keepAlive.acquire(now.playing);
}

void EbookAlignmentController::releaseKeepAwake() {
  if (!keepAwake_) return;
  keepAwake_ = false;
  if (deps_.screenWake) deps_.screenWake->release();
  // The watch ends before the keep-alive is released, so no player change is reported to it after
  // the release.
  playerWatch_.reset();
  deps_.keepAlive.release();
}

// Can be called more than once. It cancels the pipeline and opens the stop gates but writes no
// status: with disposed_ set, a run that fails from now on is not recorded through finish().
void EbookAlignmentController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (pipeline_) pipeline_->cancel();
  for (auto& [id, b] : books_) {
    if (b->stopSignal) b->stopSignal->open();
  }
  releaseKeepAwake();
}

const services::NotifierProvider<EbookAlignmentController> ebookAlignmentControllerProvider{
    "ebookAlignmentControllerProvider", [](services::Ref& ref) {
      // createPipeline and requireModel are left empty here, so the constructor supplies its
      // defaults. The callbacks below hold the registry through a QPointer, which turns null when
      // the registry is destroyed; they then answer with a default or do nothing.
      EbookAlignmentControllerDeps deps;
      deps.db = ref.read(db::databaseProvider);
      deps.store = ref.read(alignmentjobs::ebookSyncRepositoryProvider);
      deps.resolver = ref.read(audio::audioSourceResolverProvider);
      deps.background = ref.read(background::backgroundProgressControllerProvider);
      deps.playerState = [registry = QPointer<services::Registry>(&ref.registry())] {
        if (!registry) return audio::PlayerState{};
        auto player = registry->read(audio::audioPlayerProvider);
        return audio::PlayerState{player->playing(), player->processingState()};
      };
      deps.hasNowPlaying = [registry = QPointer<services::Registry>(&ref.registry())] {
        return registry && registry->read(player::nowPlayingProvider).has_value();
      };
      deps.screenWake = ref.read(wakelock::screenWakeHoldsProvider);
      deps.keepAlive = keepAliveCalls(ref.read(audio::transcriptionKeepAliveProvider));
      deps.paths = ref.read(storage::appPathsProvider);
      deps.lease = ref.read(audioingest::audioProcessingLeaseProvider);
      deps.watchPlayer = [registry = QPointer<services::Registry>(&ref.registry())](
                             std::function<void(const audio::PlayerState&)> onState) -> std::shared_ptr<void> {
        if (!registry) return nullptr;
        auto player = registry->read(audio::audioPlayerProvider);
        // The subscription is tied to this object, so releasing the returned pointer destroys it
        // and ends the watch.
        auto context = std::make_shared<QObject>();
        services::listen<audio::PlayerState>(player->playerStateStream(), context.get(), std::move(onState));
        return context;
      };
      deps.onPublished = [registry = QPointer<services::Registry>(&ref.registry())](const QString& bookId) {
        if (!registry) return;
        readerdocument::refreshReaderDocumentIfShown(*registry, bookId);
        registry->invalidate(db::bookByIdStreamProvider(bookId));
      };
      return std::make_shared<EbookAlignmentController>(std::move(deps));
    }};

}  // namespace vn::alignmentcontroller
