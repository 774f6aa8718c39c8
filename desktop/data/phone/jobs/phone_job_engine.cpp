// The phone job engine as its callers see it: its steps built over one
// core, the start (load, restore the results, retention, the cover sweep,
// then the queue followed) and dispose, and each operation handed to the
// step that does it.
#include "desktop/data/phone/jobs/phone_job_engine.h"

#include "desktop/data/phone/jobs/phone_job_core.h"
#include "desktop/data/phone/jobs/phone_job_covers.h"
#include "desktop/data/phone/jobs/phone_job_creation.h"
#include "desktop/data/phone/jobs/phone_job_redo.h"
#include "desktop/data/phone/jobs/phone_job_retention.h"
#include "desktop/data/phone/jobs/phone_job_running.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/phone_job_uploads.h"
#include "desktop/data/phone/jobs/result_snapshots.h"
#include "desktop/data/phone/jobs/transfer_receiver.h"
#include "shared/core/sync/result_manifest.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/util/async/shared_task.h"

#include <QMetaObject>

#include <stdexcept>

namespace vn::phoneengine {

// The header repeats the interval because it only forward declares PhoneJobRetention. Changing one
// of the two values alone stops the build here.
static_assert(PhoneJobEngine::kRetentionEveryMs == PhoneJobRetention::kEveryMs);

// The start's own state.
struct PhoneJobEngine::Starting {
  // Empty until the first start() or ready(). After that it stays set, so later callers wait for
  // the same run, and a failed start is not tried again.
  std::optional<async::SharedTask<bool>> started;
  // Completed only by a load that succeeded. A failed load or a dispose leaves it open, and ended
  // is the one that opens in those cases.
  async::Promise<std::monostate> storeLoaded;
  async::Promise<std::monostate> ended;
  // What the main steps threw, kept so that each ready() can rethrow it.
  std::exception_ptr error;
  bool ok = false;
};

// The members' declaration order in the header decides the build order, so each step may take
// references to those built before it. Nothing runs yet; the two callbacks only turn the core's
// news into this object's signals.
PhoneJobEngine::PhoneJobEngine(PhoneJobEngineParts parts)
    : core_(std::make_unique<PhoneJobCore>(
          std::move(parts), *this, [this](const std::vector<PhoneJobView>& views) { emit viewsChanged(views); },
          [this](const PhoneJobEvent& event) { emit jobEvent(event); })),
      running_(std::make_unique<PhoneJobRunning>(*core_)),
      redo_(std::make_unique<PhoneJobRedo>(*core_, *running_)),
      uploads_(std::make_unique<PhoneJobUploads>(*core_, *running_)),
      creation_(std::make_unique<PhoneJobCreation>(*core_, *running_, *redo_, *uploads_)),
      retention_(std::make_unique<PhoneJobRetention>(*core_, *running_, *redo_, *creation_)),
      starting_(std::make_unique<Starting>()) {}

// Ends the runs before any member is destroyed. A coroutine that resumes later sees run.ended() in
// its own copy of the run and returns without touching the engine.
PhoneJobEngine::~PhoneJobEngine() { core_->liveness.end(); }

// False while the main steps run and after they failed; dispose does not set it back.
bool PhoneJobEngine::started() const { return starting_->ok; }
async::Promise<std::monostate> PhoneJobEngine::startEnded() const { return starting_->ended; }
async::Promise<std::monostate> PhoneJobEngine::storeLoaded() const { return starting_->storeLoaded; }

const std::shared_ptr<PhoneJobStore>& PhoneJobEngine::store() const { return core_->parts.store; }
const std::shared_ptr<TransferReceiver>& PhoneJobEngine::receiver() const { return core_->parts.receiver; }
const std::shared_ptr<BookMatcher>& PhoneJobEngine::matcher() const { return core_->parts.matcher; }
const std::shared_ptr<UploadedBookImporter>& PhoneJobEngine::importer() const { return core_->parts.importer; }
// May be null; the start then skips restoring results.
const std::shared_ptr<ResultSnapshots>& PhoneJobEngine::snapshots() const { return core_->parts.snapshots; }
const std::set<QString>& PhoneJobEngine::uploadedBookIds() const { return core_->parts.store->uploadedBookIds(); }

// ---- start and dispose

QCoro::Task<void> PhoneJobEngine::start() {
  // On a disposed engine this returns quietly if start was never called, where ready() throws.
  if (core_->disposed) co_return;
  if (!starting_->started) starting_->started.emplace(runStartSignalled());
  auto waiting = ready();
  co_await std::move(waiting);
}

// Not a passive wait: when nobody has called start yet, this begins it.
QCoro::Task<void> PhoneJobEngine::ready() {
  if (!starting_->started) {
    if (core_->disposed) throw std::logic_error("disposed");
    starting_->started.emplace(runStartSignalled());
  }
  const auto run = core_->liveness.run();
  auto waiting = starting_->started->wait();
  const bool done = co_await std::move(waiting);
  // Has to come first, since starting_ is gone once the engine is destroyed.
  if (run.ended()) throw std::logic_error("disposed");
  // A failed run also returns false, so the error is looked at before done; the other way round a
  // failed load would be reported as "disposed".
  if (starting_->error) std::rethrow_exception(starting_->error);
  if (!done) throw std::logic_error("disposed");
}

// Wraps the run so that ended opens whichever co_return of runStart was taken, with true or with
// false.
QCoro::Task<bool> PhoneJobEngine::runStartSignalled() {
  const auto run = core_->liveness.run();
  auto starting = runStart();
  const bool done = co_await std::move(starting);
  if (!run.ended()) starting_->ended.complete({});
  co_return done;
}

QCoro::Task<bool> PhoneJobEngine::runStart() {
  PhoneJobCore& core = *core_;
  const auto run = core.liveness.run();
  try {
    auto loading = core.parts.store->load();
    co_await std::move(loading);
    if (run.ended()) co_return false;
    starting_->storeLoaded.complete({});
    // Checked only after storeLoaded is completed, so readers of the store are released even when
    // dispose came during the load.
    if (core.disposed) co_return false;
    redo_->load();
    if (core.parts.snapshots) {
      for (const auto& job : core.parts.store->jobs()) {
        auto restoring = core.parts.snapshots->restore(job);
        const bool restored = co_await std::move(restoring);
        if (run.ended() || core.disposed) co_return false;
        // Only a ready job has a result for its phone to fetch, so a snapshot that cannot be
        // restored fails just that one. In any other state a false answer changes nothing.
        if (!restored && job->state == PhoneJobState::ready) {
          if (core.parts.onError) core.parts.onError(QStringLiteral("phone.jobs.start"), {QStringLiteral("FileSystemError"), QStringLiteral("snapshot")});
          core.fail(job, sync::WireJobErrorCode::engineFailed);
        }
      }
    }
    auto sweeping = retention_->retention();
    co_await std::move(sweeping);
    if (run.ended() || core.disposed) co_return false;
    auto coverSweep = uploads_->sweepCovers();
    co_await std::move(coverSweep);
    if (run.ended() || core.disposed) co_return false;
    // The queue is followed only now, when results are restored and the sweeps are over, so its
    // news meets jobs that are already in order. ok is set last: true means every step above
    // finished without an exception.
    running_->listen();
    retention_->schedule();
    starting_->ok = true;
  } catch (...) {
    // The exception is stored and reported rather than passed on, and callers get it through
    // ready(). With the engine destroyed there is nowhere left to store it.
    if (!run.ended()) {
      starting_->error = std::current_exception();
      core.report(QStringLiteral("phone.jobs.start"), starting_->error);
    }
    co_return false;
  }
  // After the main steps, without holding up the start: uploads whose last
  // commit a stop cut short move on, and jobs whose files all arrived are
  // inserted.
  for (const auto& job : core.parts.store->jobs()) {
    // The flag alone is not enough: a job that has meanwhile ended is not inserted.
    if (job->pendingInsert && !isTerminal(job->state)) uploads_->insert(job->jobId);
  }
  // The lambda captures nothing and gets all it needs as parameters. Captures would live in the
  // closure, which is gone after this statement, while parameters are kept in the coroutine's
  // frame across its waits.
  core.detachTask([](PhoneJobCore& core, PhoneJobUploads& uploads, async::Liveness::Run run) -> QCoro::Task<void> {
    auto recovering = uploads.recoverCommits();
    co_await std::move(recovering);
    if (run.ended() || core.disposed) co_return;
    // The ids are collected before the first wait, because the store's jobs can change while a
    // check is suspended.
    std::vector<QString> waiting;
    for (const auto& job : core.parts.store->jobs()) {
      if (job->state == PhoneJobState::waitingUpload) waiting.push_back(job->jobId);
    }
    for (const QString& jobId : waiting) {
      auto checking = uploads.afterCommitSafe(jobId);
      co_await std::move(checking);
      if (run.ended() || core.disposed) co_return;
    }
  }(core, *uploads_, run));
  // Runs beside the task above, with no order between the two. Within it, judging opens only after
  // the pruning has finished.
  core.detachTask([](PhoneJobCore& core, PhoneJobRetention& retention, PhoneJobRunning& running,
                     async::Liveness::Run run) -> QCoro::Task<void> {
    auto pruning = retention.pruneUploaded();
    co_await std::move(pruning);
    if (run.ended() || core.disposed) co_return;
    auto opening = running.openJudging();
    co_await std::move(opening);
  }(core, *retention_, *running_, run));
  co_return true;
}

// Needs no liveness check, as nothing of the engine is used after the wait.
QCoro::Task<void> PhoneJobEngine::flush() {
  auto flushing = core_->parts.store->flush();
  co_await std::move(flushing);
}

QCoro::Task<void> PhoneJobEngine::dispose() {
  PhoneJobCore& core = *core_;
  if (core.disposed) co_return;
  // Set before anything is stopped, so a start suspended in one of its steps gives up when it
  // resumes. A second dispose returns at once, without waiting for the first.
  core.disposed = true;
  retention_->stop();
  core.stop();
  core.endLongPolls();
  running_->stop();
  // Releases those waiting in startEnded() even when start was never called.
  starting_->ended.complete({});
  if (core.parts.covers) core.parts.covers->close();
  const auto run = core.liveness.run();
  // Cover steps settle first, then keep steps, and the flush comes last so that what they changed
  // in the store is written too. Each wait is followed by a check, since core is used again.
  auto covering = core.settleSteps(core.coverSteps);
  co_await std::move(covering);
  if (run.ended()) co_return;
  auto keeping = core.settleSteps(core.keepSteps);
  co_await std::move(keeping);
  if (run.ended()) co_return;
  auto flushing = core.parts.store->flush();
  co_await std::move(flushing);
}

// ---- what the steps do

QCoro::Task<void> PhoneJobEngine::retention() { return retention_->retention(); }

// Not a coroutine: it returns the step's own task, so no extra frame is made. The operations
// handed on below work the same way.
QCoro::Task<JobCreated> PhoneJobEngine::createJob(QString phoneId, sync::JobCreateRequest request) {
  return creation_->createJob(std::move(phoneId), std::move(request));
}

QCoro::Task<sync::MatchResponse> PhoneJobEngine::match(QString phoneId, sync::MatchRequest request) {
  return creation_->match(std::move(phoneId), std::move(request));
}

QCoro::Task<sync::JobStatus> PhoneJobEngine::status(QString phoneId, QString jobId, std::optional<qint64> since,
                                                    std::optional<std::chrono::milliseconds> wait) {
  return uploads_->status(std::move(phoneId), std::move(jobId), since, wait);
}

QCoro::Task<sync::ResultManifest> PhoneJobEngine::result(QString phoneId, QString jobId) {
  return uploads_->result(std::move(phoneId), std::move(jobId));
}

QCoro::Task<void> PhoneJobEngine::ack(QString phoneId, QString jobId) {
  return uploads_->ack(std::move(phoneId), std::move(jobId));
}

QCoro::Task<std::optional<BlobHandle>> PhoneJobEngine::blob(QString phoneId, QString sha256) {
  return uploads_->blob(std::move(phoneId), std::move(sha256));
}

sync::TransferStatus PhoneJobEngine::transferStatus(const QString& phoneId, const QString& transferId) const {
  return uploads_->transferStatus(phoneId, transferId);
}

QCoro::Task<ChunkOutcome> PhoneJobEngine::putChunk(QString phoneId, QString transferId, qint64 index,
                                                   std::shared_ptr<phonelink::ChunkBody> body, qint64 length,
                                                   QString chunkSha256) {
  return uploads_->putChunk(std::move(phoneId), std::move(transferId), index, std::move(body), length,
                            std::move(chunkSha256));
}

QCoro::Task<CommitResult> PhoneJobEngine::commit(QString phoneId, QString transferId, sync::CommitRequest request) {
  return uploads_->commit(std::move(phoneId), std::move(transferId), std::move(request));
}

QCoro::Task<void> PhoneJobEngine::putCover(QString phoneId, QString jobId, std::shared_ptr<phonelink::ChunkBody> body,
                                           qint64 length, QString mime) {
  return uploads_->putCover(std::move(phoneId), std::move(jobId), std::move(body), length, std::move(mime));
}

void PhoneJobEngine::endLongPolls() { core_->endLongPolls(); }

QCoro::Task<void> PhoneJobEngine::cancelJob(QString jobId) { return retention_->cancelJob(std::move(jobId)); }

QCoro::Task<void> PhoneJobEngine::cancel(QString phoneId, QString jobId) {
  return retention_->cancel(std::move(phoneId), std::move(jobId));
}

QCoro::Task<void> PhoneJobEngine::forgetPhone(QString phoneId) { return retention_->forgetPhone(std::move(phoneId)); }

QCoro::Task<void> PhoneJobEngine::bookDeleted(QString bookId) { return retention_->bookDeleted(std::move(bookId)); }

QSet<QString> PhoneJobEngine::insertedBookIds() const { return retention_->insertedBookIds(); }

std::vector<QString> PhoneJobEngine::phonesWithLiveJobs() const { return retention_->phonesWithLiveJobs(); }

std::vector<PhoneJobView> PhoneJobEngine::currentViews() const { return core_->currentViews(); }

qint64 PhoneJobEngine::queuePositionOf(const PhoneJob& job) const { return core_->queuePositionOf(job); }

// ---- views and events

std::shared_ptr<void> PhoneJobEngine::relay(Relay relay) {
  // Shared with the deleter of the returned handle, which needs the list after this method has
  // returned.
  auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
  if (relay.views) {
    auto views = relay.views;
    connections->push_back(connect(this, &PhoneJobEngine::viewsChanged, this, [this, views](const std::vector<PhoneJobView>& list) {
      QSet<QString> uploaded;
      for (const QString& id : core_->parts.store->uploadedBookIds()) uploaded.insert(id);
      views(list, uploaded);
    }));
    // The listener is called once right here, before relay returns, so it has the current list
    // without waiting for a change. Job events get no such first call; only later ones arrive.
    QSet<QString> uploaded;
    for (const QString& id : core_->parts.store->uploadedBookIds()) uploaded.insert(id);
    views(core_->currentViews(), uploaded);
  }
  if (relay.ended) {
    auto ended = relay.ended;
    connections->push_back(connect(this, &PhoneJobEngine::jobEvent, this, [ended](const PhoneJobEvent& event) {
      if (const auto* failed = std::get_if<EngineJobFailed>(&event)) {
        ended(failed->title, false, failed->code);
      } else {
        // std::get throws std::bad_variant_access for anything but EngineJobReady, so a third kind
        // of event needs its own branch before this one.
        ended(std::get<EngineJobReady>(event).title, true, std::nullopt);
      }
    }));
  }
  // A null pointer with a deleter: the deleter still runs when the last copy goes, and that ends
  // the relay. The handle therefore tests as false while it is active, and a caller that drops it
  // hears nothing more. Outliving the engine does no harm, as disconnecting a connection that is
  // already gone does nothing.
  return std::shared_ptr<void>(nullptr, [connections](void*) {
    for (const auto& connection : *connections) QObject::disconnect(connection);
  });
}

}  // namespace vn::phoneengine
