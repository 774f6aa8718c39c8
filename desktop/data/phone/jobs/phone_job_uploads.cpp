// The phone-facing operations after a job exists: status with long poll,
// result, ack, blobs, upload chunks, commits and covers, what happens once
// the last file of a job is committed, and the recovery of commits at start.
#include "desktop/data/phone/jobs/phone_job_uploads.h"

#include "desktop/data/phone/jobs/phone_job_core.h"
#include "desktop/data/phone/jobs/phone_job_covers.h"
#include "desktop/data/phone/jobs/phone_job_running.h"
#include "desktop/data/phone/jobs/phone_job_store.h"
#include "desktop/data/phone/jobs/phone_refusals.h"
#include "desktop/data/phone/jobs/result_snapshots.h"
#include "desktop/data/phone/jobs/transfer_receiver.h"
#include "desktop/data/phone/jobs/uploaded_book_importer.h"

#include "desktop/data/phone/link/pairing_controller.h"
#include "desktop/data/phone/link/body_stream.h"
#include "shared/core/db/daos/book_dao.h"

namespace vn::phoneengine {

using sync::PairingErrorCode;
using sync::ProtocolError;

// Answers a phone's calls about an existing job and carries the job from its last commit to a book
// on the desktop. Calls on a job or transfer look it up under the calling phone's id, change the
// shared record through the core and flush the store. commit leads to afterCommit, which queues
// the job once its files are all there and starts runInsert without awaiting it; runInsert imports
// the book, hands the job to the running step and starts the cover work. A liveness run taken
// before a wait tells afterwards whether the engine ended meanwhile.
PhoneJobUploads::PhoneJobUploads(PhoneJobCore& core, PhoneJobRunning& running) : core_(core), running_(running) {}

std::shared_ptr<PhoneJob> PhoneJobUploads::jobOf(const QString& phoneId, const QString& jobId) const {
  auto job = core_.parts.store->job(jobId);
  if (!job || job->phoneId != phoneId) return nullptr;
  return job;
}

// Ownership goes through the transfer's job, as the transfer itself is found by its id alone. A
// transfer whose job has left the store counts as missing too, so a non-null answer means that
// jobOf found the job at that moment. putChunk and commit rely on this when they dereference jobOf
// right afterwards.
std::shared_ptr<PhoneTransfer> PhoneJobUploads::transferOf(const QString& phoneId, const QString& transferId) const {
  auto transfer = core_.parts.store->transfer(transferId);
  if (!transfer || !jobOf(phoneId, transfer->jobId)) return nullptr;
  return transfer;
}

// Refuses with jobGone when the job's book was inserted but the DAO no longer finds it. A job
// without an insertion time or a book id passes, since its book is not expected yet. The first
// call to notice fails the job, even a ready one, and flushes before refusing; a job already
// failed, cancelled or expired keeps that state.
QCoro::Task<void> PhoneJobUploads::guardGone(std::shared_ptr<PhoneJob> job) {
  if (!job->bookInsertedAtMs || !job->desktopBookId || !core_.parts.dao) co_return;
  const auto run = core_.liveness.run();
  auto finding = core_.parts.dao->findById(*job->desktopBookId);
  const auto book = co_await std::move(finding);
  if (run.ended() || book) co_return;
  if (job->state != PhoneJobState::failed && job->state != PhoneJobState::cancelled &&
      job->state != PhoneJobState::expired) {
    core_.fail(job, sync::WireJobErrorCode::bookDeletedOnPc);
    auto writing = core_.parts.store->flush();
    co_await std::move(writing);
  }
  phonelink::refuse(PairingErrorCode::jobGone);
}

// ---- status

QCoro::Task<sync::JobStatus> PhoneJobUploads::status(QString phoneId, QString jobId, std::optional<qint64> since,
                                                    std::optional<std::chrono::milliseconds> wait) {
  const auto run = core_.liveness.run();
  auto job = jobOf(phoneId, jobId);
  if (!job) phonelink::refuse(PairingErrorCode::jobUnknown);
  auto guarding = guardGone(job);
  co_await std::move(guarding);
  // A wait of 60000 ms is cut to 25000; a negative or absent one becomes 0, which answers at once.
  const auto limit = std::clamp(wait.value_or(std::chrono::milliseconds(0)), std::chrono::milliseconds(0),
                                std::chrono::milliseconds(kLongestPollMs));
  // Waits only if the phone has already seen the latest change: with updatedAtMs at 5000, a since
  // of 5000 waits and one of 4999 is answered at once. Without since there is nothing to compare,
  // so the wait is ignored.
  if (limit.count() > 0 && since && *since >= job->updatedAtMs && !core_.disposed && !core_.longPollsEnded) {
    auto waiting = core_.waitForChange(jobId, limit);
    co_await std::move(waiting);
    if (run.ended()) phonelink::refuse(PairingErrorCode::jobUnknown);
    // The job may have left the store during the wait and its book may have been deleted, so both
    // the lookup and guardGone are repeated before the state is read.
    job = jobOf(phoneId, jobId);
    if (!job) phonelink::refuse(PairingErrorCode::jobUnknown);
    auto again = guardGone(job);
    co_await std::move(again);
  }
  if (job->state == PhoneJobState::queued && !job->queuePos) job->queuePos = core_.queuePositionOf(*job);
  co_return job->toStatus();
}

// ---- result, ack and blobs

QCoro::Task<sync::ResultManifest> PhoneJobUploads::result(QString phoneId, QString jobId) {
  const auto run = core_.liveness.run();
  auto job = jobOf(phoneId, jobId);
  if (!job) phonelink::refuse(PairingErrorCode::jobUnknown);
  auto guarding = guardGone(job);
  co_await std::move(guarding);
  if (job->state != PhoneJobState::ready || !core_.parts.snapshots) phonelink::refuse(PairingErrorCode::jobNotReady);
  // C++ allows no co_await inside a catch block, so the exception is kept here and the job is
  // failed and flushed after the handler.
  std::exception_ptr failure;
  try {
    auto loading = core_.parts.snapshots->load(jobId);
    auto manifest = co_await std::move(loading);
    co_return manifest;
  } catch (...) {
    failure = std::current_exception();
  }
  // A ready job whose manifest can't be loaded is failed, so that its stored state stops promising
  // a result. The phone gets jobNotReady whether or not the run has ended.
  if (!run.ended()) {
    core_.report(QStringLiteral("phone.jobs.result"), failure);
    core_.fail(job, sync::WireJobErrorCode::engineFailed);
    auto writing = core_.parts.store->flush();
    co_await std::move(writing);
  }
  phonelink::refuse(PairingErrorCode::jobNotReady);
}

QCoro::Task<void> PhoneJobUploads::ack(QString phoneId, QString jobId) {
  const auto job = jobOf(phoneId, jobId);
  // A repeated ack and one for an unknown job both succeed quietly, so a phone that lost the
  // answer can send it again. The flag is set before the flush, so a second ack arriving during
  // the write also returns here.
  if (!job || job->acked) co_return;
  const auto run = core_.liveness.run();
  job->acked = true;
  auto writing = core_.parts.store->flush();
  co_await std::move(writing);
  if (!run.ended()) core_.scheduleViews();
}

QCoro::Task<std::optional<BlobHandle>> PhoneJobUploads::blob(QString phoneId, QString sha256) {
  if (!core_.parts.snapshots) co_return std::nullopt;
  auto finding = core_.parts.snapshots->blobFor(std::move(phoneId), std::move(sha256));
  co_return co_await std::move(finding);
}

// ---- uploads

sync::TransferStatus PhoneJobUploads::transferStatus(const QString& phoneId, const QString& transferId) const {
  // An unknown transfer, one of another phone and one the receiver has no status for all end in
  // the same refusal.
  if (transferOf(phoneId, transferId)) {
    if (auto answer = core_.parts.receiver->status(transferId)) return *answer;
  }
  phonelink::refuse(PairingErrorCode::transferUnknown);
}

QCoro::Task<ChunkOutcome> PhoneJobUploads::putChunk(QString phoneId, QString transferId, qint64 index,
                                                   std::shared_ptr<phonelink::ChunkBody> body, qint64 length,
                                                   QString chunkSha256) {
  const auto transfer = transferOf(phoneId, transferId);
  if (!transfer) co_return ChunkOutcome::of(ChunkOutcome::Kind::unknown);
  const QString jobId = transfer->jobId;
  // Checked before the body is handed on, so a job that is past its upload takes no more data.
  if (jobOf(phoneId, jobId)->state != PhoneJobState::waitingUpload) co_return ChunkOutcome::of(ChunkOutcome::Kind::gone);
  const auto run = core_.liveness.run();
  auto storing = core_.parts.receiver->putChunk(transferId, index, std::move(body), length, std::move(chunkSha256));
  const ChunkOutcome outcome = co_await std::move(storing);
  // A full disk is the one outcome treated here, and it ends the whole job, not just this chunk:
  // storageFull fails the job, cancels its transfers and gives the refusal to throw.
  if (outcome.kind() != ChunkOutcome::Kind::storageFull || run.ended()) co_return outcome;
  const auto job = core_.parts.store->job(jobId);
  if (!job) co_return ChunkOutcome::of(ChunkOutcome::Kind::gone);
  auto refusing = storageFull(job, outcome.needBytes(), outcome.freeBytes());
  const ProtocolError refusal = co_await std::move(refusing);
  throw phonelink::ProtocolRefusal(refusal);
}

QCoro::Task<CommitResult> PhoneJobUploads::commit(QString phoneId, QString transferId, sync::CommitRequest request) {
  const auto transfer = transferOf(phoneId, transferId);
  if (!transfer) co_return CommitResult::of(CommitResult::Kind::unknown);
  const QString jobId = transfer->jobId;
  // A transfer already committed may be committed again after the job has moved on. The last
  // commit queues the job; if its answer is lost, the repeat finds a queued job but a committed
  // transfer, and goes to the receiver instead of being told gone.
  if (jobOf(phoneId, jobId)->state != PhoneJobState::waitingUpload &&
      transfer->state != sync::WireTransferState::committed) {
    co_return CommitResult::of(CommitResult::Kind::gone);
  }
  const auto run = core_.liveness.run();
  auto committing = core_.parts.receiver->commit(transferId, request.sha256);
  CommitResult outcome = co_await std::move(committing);
  if (run.ended()) co_return outcome;
  // Awaited before the answer goes out, so after the last file the job is queued and flushed by
  // the time the phone hears of it. For a repeated commit afterCommit returns early, as the job no
  // longer waits for uploads.
  if (outcome.kind() == CommitResult::Kind::committed) {
    auto checking = afterCommit(jobId);
    co_await std::move(checking);
    co_return outcome;
  }
  if (outcome.kind() == CommitResult::Kind::storageFull) {
    const auto job = core_.parts.store->job(jobId);
    if (!job) co_return CommitResult::of(CommitResult::Kind::gone);
    auto refusing = storageFull(job, outcome.needBytes(), outcome.freeBytes());
    const ProtocolError refusal = co_await std::move(refusing);
  throw phonelink::ProtocolRefusal(refusal);
  }
  co_return outcome;
}

QCoro::Task<ProtocolError> PhoneJobUploads::storageFull(std::shared_ptr<PhoneJob> job, qint64 needBytes,
                                                       std::optional<qint64> freeBytes) {
  const auto run = core_.liveness.run();
  // Read before fail changes the state, because the answer depends on what the caller ran into. If
  // two chunks meet a full disk, the first gets the storage refusal with the space figures; the
  // second finds the job already failed and gets 410.
  const bool waiting = job->state == PhoneJobState::waitingUpload;
  if (waiting) {
    core_.fail(job, sync::WireJobErrorCode::storageFull);
    auto writing = core_.parts.store->flush();
    co_await std::move(writing);
  }
  if (!run.ended()) {
    // A failing cancel is reported and swallowed, since the phone must still get its refusal.
    try {
      auto cancelling = core_.parts.receiver->cancelForJob(job->jobId);
      co_await std::move(cancelling);
    } catch (...) {
      if (!run.ended()) core_.report(QStringLiteral("phone.jobs.cancelTransfers"), std::current_exception());
    }
  }
  if (waiting) co_return insufficientStorage(needBytes, freeBytes);
  co_return ProtocolError(410, PairingErrorCode::transferGone);
}

// ---- after the last commit

QCoro::Task<void> PhoneJobUploads::afterCommit(QString jobId) {
  const auto run = core_.liveness.run();
  const auto job = core_.parts.store->job(jobId);
  // Several commits of one job can arrive here. The one that finds the files complete moves the
  // job out of waitingUpload, and later ones stop at this test.
  if (!job || job->state != PhoneJobState::waitingUpload) co_return;
  for (const auto& source : job->sources) {
    // A deduplicated file has no upload to wait for. With files a, b and c, where c is
    // deduplicated, the job moves on once the current transfers of a and b are committed.
    if (job->dedupedFrom.count(source.fileId)) continue;
    const auto current = core_.parts.store->currentTransfer(jobId, source.fileId);
    if (!current || current->state != sync::WireTransferState::committed) co_return;
  }
  // pendingInsert marks that the book is still owed; runInsert does nothing without it. The queue
  // position is taken after moveTo, when the job already counts as queued.
  core_.edit(job, [this](PhoneJob& j) {
    j.moveTo(PhoneJobState::queued, core_.now());
    j.pendingInsert = true;
    j.queuePos = core_.queuePositionOf(j);
  });
  // Flushed before the insert starts, so that a stop during the import leaves a record that says
  // the book is still missing.
  auto writing = core_.parts.store->flush();
  co_await std::move(writing);
  if (!run.ended()) insert(jobId);
}

QCoro::Task<void> PhoneJobUploads::afterCommitSafe(QString jobId) {
  const auto run = core_.liveness.run();
  try {
    auto checking = afterCommit(std::move(jobId));
    co_await std::move(checking);
  } catch (...) {
    if (!run.ended()) core_.report(QStringLiteral("phone.jobs.recover"), std::current_exception());
  }
}

// Maps each file id to the path its audio can be read from now. Unusable files are left out
// without an error, so runInsert compares sizes: three sources and two entries mean that one file
// is gone.
std::map<QString, QString> PhoneJobUploads::insertFiles(const QString& jobId) const {
  std::map<QString, QString> files;
  const auto job = core_.parts.store->job(jobId);
  if (!job) return files;
  for (const auto& source : job->sources) {
    std::shared_ptr<PhoneTransfer> transfer;
    if (const auto deduped = job->dedupedFrom.find(source.fileId); deduped != job->dedupedFrom.end()) {
      transfer = core_.parts.store->transfer(deduped->second);
      // The file belongs to another transfer, so what counts is that the store still holds it, not
      // the committed state asked of the job's own uploads below.
      if (!transfer || !transfer->storedPath || !core_.parts.store->isHeld(*transfer)) continue;
    } else {
      transfer = core_.parts.store->currentTransfer(jobId, source.fileId);
      if (!transfer || !transfer->storedPath || transfer->state != sync::WireTransferState::committed) continue;
    }
    files[source.fileId] = *transfer->storedPath;
  }
  return files;
}

void PhoneJobUploads::insert(const QString& jobId) {
  if (core_.disposed || inserting_.count(jobId) || !core_.parts.importer) return;
  // The id goes in before runInsert is called: a QCoro task starts running at once and may finish,
  // erasing the id, before the call returns. Added afterwards, it would stay and block later
  // inserts of this job.
  inserting_.insert(jobId);
  // Not awaited: the commit's answer goes out while the book is inserted.
  auto inserting = runInsert(jobId);
  Q_UNUSED(inserting);
}

QCoro::Task<void> PhoneJobUploads::runInsert(QString jobId) {
  const auto run = core_.liveness.run();
  // Returns go through done() while the run lives, or insert() would turn this job away from then
  // on. After the engine's end the set is left alone.
  const auto done = [this, run, jobId] {
    if (!run.ended()) inserting_.erase(jobId);
  };
  auto job = core_.parts.store->job(jobId);
  if (!job || !job->pendingInsert || isTerminal(job->state)) co_return done();
  if (insertFiles(jobId).size() < job->sources.size()) {
    core_.fail(job, sync::WireJobErrorCode::audioUnreadable);
    auto writing = core_.parts.store->flush();
    co_await std::move(writing);
    co_return done();
  }
  std::set<QString> copyIds;
  for (const auto& [fileId, tid] : job->dedupedFrom) copyIds.insert(fileId);
  std::optional<UploadedImportOutcome> outcome;
  std::exception_ptr failure;
  try {
    // The importer gets a function instead of a map, so it can ask for the paths as they are when
    // it needs them. After the engine's end it gets an empty map and the store is not touched.
    auto importing = core_.parts.importer->import(job, [this, run, jobId] {
      return !run.ended() ? insertFiles(jobId) : std::map<QString, QString>();
    }, copyIds);
    outcome = co_await std::move(importing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (run.ended()) co_return;
  job = core_.parts.store->job(jobId);
  if (!job) co_return done();
  using Kind = UploadedImportOutcome::Kind;
  // Tested first because outcome is empty when the import threw, and the branches below read it
  // without a check.
  if (failure) {
    core_.report(QStringLiteral("phone.jobs.insert"), failure);
    core_.fail(job, sync::WireJobErrorCode::engineFailed);
  } else if (outcome->kind() == Kind::inserted) {
    // An existing time is kept, so inserting again does not move it. From here on guardGone
    // expects the book to exist.
    if (!job->bookInsertedAtMs) job->bookInsertedAtMs = core_.now();
    job->pendingInsert = false;
    if (job->desktopBookId) core_.parts.store->uploadedBookIds().insert(*job->desktopBookId);
    core_.scheduleViews();
    // The job may have ended during the import; its book is still recorded, but the job is not
    // driven further.
    if ((job->state == PhoneJobState::queued || job->state == PhoneJobState::processing) && job->desktopBookId) {
      running_.drive(jobId);
    }
    coverAfterInsert(job, outcome->placed());
  } else if (outcome->kind() == Kind::failed) {
    if (outcome->reason() == u"book_deleted") {
      core_.fail(job, sync::WireJobErrorCode::bookDeletedOnPc);
    } else if (outcome->reason() != u"job_ended") {
      core_.report(QStringLiteral("phone.jobs.insert"), std::make_exception_ptr(std::logic_error("import")), outcome->reason());
      core_.fail(job, sync::WireJobErrorCode::engineFailed);
    }
  } else if (outcome->kind() == Kind::importStorageFull) {
    core_.fail(job, sync::WireJobErrorCode::storageFull);
  } else {
    core_.fail(job, sync::WireJobErrorCode::audioUnreadable);
  }
  auto writing = core_.parts.store->flush();
  co_await std::move(writing);
  done();
}

QCoro::Task<void> PhoneJobUploads::recoverCommits() {
  const auto run = core_.liveness.run();
  try {
    auto recovering = core_.parts.receiver->recoverCommits();
    const std::vector<QString> recovered = co_await std::move(recovering);
    if (run.ended()) co_return;
    // Recovered transfers take the same path as live commits. If two belong to one job, the first
    // can queue it and the second then finds nothing left to do.
    for (const QString& tid : recovered) {
      const auto transfer = core_.parts.store->transfer(tid);
      if (!transfer) continue;
      auto checking = afterCommit(transfer->jobId);
      co_await std::move(checking);
      if (run.ended() || core_.disposed) co_return;
    }
  } catch (...) {
    if (!run.ended()) core_.report(QStringLiteral("phone.jobs.recover"), std::current_exception());
  }
}

// ---- cancel and covers

QCoro::Task<void> PhoneJobUploads::putCover(QString phoneId, QString jobId, std::shared_ptr<phonelink::ChunkBody> body,
                                           qint64 length, QString mime) {
  if (!jobOf(phoneId, jobId)) phonelink::refuse(PairingErrorCode::jobUnknown);
  QByteArray bytes;
  while (true) {
    auto reading = body->next();
    const auto block = co_await std::move(reading);
    if (!block) break;
    bytes += *block;
    // Stops at the first block past the announced length, so little more than that is held in
    // memory. With a length of 1000 and blocks of 600, the second block makes 1200, the body is
    // cancelled and the size test below refuses. A body that ends short is refused there too.
    if (bytes.size() > length) {
      body->cancel();
      break;
    }
  }
  if (bytes.size() != length) refuseLimit("mime");
  // Looked up again because the job may have gone while the body came in; the cover is then
  // dropped without an error.
  auto job = jobOf(phoneId, jobId);
  if (!job || !core_.parts.covers) co_return;
  const auto run = core_.liveness.run();
  CoverReceipt receipt = CoverReceipt::ignored;
  try {
    auto receiving = core_.parts.covers->receive(job, bytes, mime, core_.wasUploaded(*job));
    receipt = co_await std::move(receiving);
  } catch (...) {
    if (!run.ended()) core_.report(QStringLiteral("phone.jobs.cover"), std::current_exception());
    co_return;
  }
  if (receipt == CoverReceipt::refused) refuseLimit("mime");
  if (receipt == CoverReceipt::applied && !run.ended()) {
    auto writing = core_.parts.store->flush();
    co_await std::move(writing);
  }
}

void PhoneJobUploads::coverAfterInsert(const std::shared_ptr<PhoneJob>& job, const std::map<QString, QString>& placed) {
  if (core_.disposed || !core_.parts.covers || job->book.chapters.empty()) return;
  // A copy is sorted, so the job keeps its own order. The cover is sought in the file of the
  // chapter with the lowest ordinal; among equal ordinals the stable sort lets the first listed
  // win.
  auto chapters = job->book.chapters;
  std::stable_sort(chapters.begin(), chapters.end(), [](const auto& a, const auto& b) { return a.ordinal < b.ordinal; });
  const auto first = placed.find(chapters.front().fileId);
  if (first == placed.end()) return;
  // What the coroutine needs is passed as parameters, which are copied into its frame. Captures
  // would live in the lambda object, which is destroyed at the end of this statement while the
  // coroutine may still be waiting.
  core_.track(core_.coverSteps, [](PhoneJobUploads* self, async::Liveness::Run run, std::shared_ptr<PhoneJob> job,
                        QString path) -> QCoro::Task<void> {
    try {
      auto covering = self->core_.parts.covers->afterInsert(job, path);
      co_await std::move(covering);
      if (!run.ended() && job->audioCover) {
        auto writing = self->core_.parts.store->flush();
        co_await std::move(writing);
      }
    } catch (...) {
      if (!run.ended()) self->core_.report(QStringLiteral("phone.jobs.cover"), std::current_exception());
    }
  }(this, core_.liveness.run(), job, first->second));
}

QCoro::Task<void> PhoneJobUploads::sweepCovers() {
  if (!core_.parts.covers) co_return;
  std::set<QString> keep;
  for (const auto& job : core_.parts.store->jobs()) {
    // pendingInsert alone is not enough: runInsert clears it when the book is inserted, so a job
    // that ended before that can still carry it.
    if (job->pendingInsert && !isTerminal(job->state)) keep.insert(job->jobId);
  }
  try {
    auto sweeping = core_.parts.covers->sweep(std::move(keep));
    co_await std::move(sweeping);
  } catch (...) {
    core_.report(QStringLiteral("phone.jobs.coverSweep"), std::current_exception());
  }
}

}  // namespace vn::phoneengine
