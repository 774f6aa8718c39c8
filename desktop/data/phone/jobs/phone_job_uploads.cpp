// The phone-facing operations after a job exists: status with long poll,
// result, ack, blobs, upload chunks and commits, what happens once the last
// file of a job is committed, and the recovery of commits at start.
#include "desktop/data/phone/jobs/phone_job_engine.h"

#include "desktop/data/phone/jobs/phone_job_covers.h"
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

std::shared_ptr<PhoneJob> PhoneJobEngine::jobOf(const QString& phoneId, const QString& jobId) const {
  auto job = parts_.store->job(jobId);
  if (!job || job->phoneId != phoneId) return nullptr;
  return job;
}

std::shared_ptr<PhoneTransfer> PhoneJobEngine::transferOf(const QString& phoneId, const QString& transferId) const {
  auto transfer = parts_.store->transfer(transferId);
  if (!transfer || !jobOf(phoneId, transfer->jobId)) return nullptr;
  return transfer;
}

QCoro::Task<void> PhoneJobEngine::guardGone(std::shared_ptr<PhoneJob> job) {
  if (!job->bookInsertedAtMs || !job->desktopBookId || !parts_.dao) co_return;
  const auto run = liveness_.run();
  auto finding = parts_.dao->findById(*job->desktopBookId);
  const auto book = co_await std::move(finding);
  if (run.ended() || book) co_return;
  if (job->state != PhoneJobState::failed && job->state != PhoneJobState::cancelled &&
      job->state != PhoneJobState::expired) {
    fail(job, sync::WireJobErrorCode::bookDeletedOnPc);
    auto writing = parts_.store->flush();
    co_await std::move(writing);
  }
  phonelink::refuse(PairingErrorCode::jobGone);
}

// ---- status

QCoro::Task<sync::JobStatus> PhoneJobEngine::status(QString phoneId, QString jobId, std::optional<qint64> since,
                                                    std::optional<std::chrono::milliseconds> wait) {
  const auto run = liveness_.run();
  auto job = jobOf(phoneId, jobId);
  if (!job) phonelink::refuse(PairingErrorCode::jobUnknown);
  auto guarding = guardGone(job);
  co_await std::move(guarding);
  const auto limit = std::clamp(wait.value_or(std::chrono::milliseconds(0)), std::chrono::milliseconds(0),
                                std::chrono::milliseconds(kLongestPollMs));
  if (limit.count() > 0 && since && *since >= job->updatedAtMs && !disposed_ && !longPollsEnded_) {
    auto waiting = waitForChange(jobId, limit);
    co_await std::move(waiting);
    if (run.ended()) phonelink::refuse(PairingErrorCode::jobUnknown);
    job = jobOf(phoneId, jobId);
    if (!job) phonelink::refuse(PairingErrorCode::jobUnknown);
    auto again = guardGone(job);
    co_await std::move(again);
  }
  if (job->state == PhoneJobState::queued && !job->queuePos) job->queuePos = queuePositionOf(*job);
  co_return job->toStatus();
}

// ---- result, ack and blobs

QCoro::Task<sync::ResultManifest> PhoneJobEngine::result(QString phoneId, QString jobId) {
  const auto run = liveness_.run();
  auto job = jobOf(phoneId, jobId);
  if (!job) phonelink::refuse(PairingErrorCode::jobUnknown);
  auto guarding = guardGone(job);
  co_await std::move(guarding);
  if (job->state != PhoneJobState::ready || !parts_.snapshots) phonelink::refuse(PairingErrorCode::jobNotReady);
  std::exception_ptr failure;
  try {
    auto loading = parts_.snapshots->load(jobId);
    auto manifest = co_await std::move(loading);
    co_return manifest;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!run.ended()) {
    report(QStringLiteral("phone.jobs.result"), failure);
    fail(job, sync::WireJobErrorCode::engineFailed);
    auto writing = parts_.store->flush();
    co_await std::move(writing);
  }
  phonelink::refuse(PairingErrorCode::jobNotReady);
}

QCoro::Task<void> PhoneJobEngine::ack(QString phoneId, QString jobId) {
  const auto job = jobOf(phoneId, jobId);
  if (!job || job->acked) co_return;
  const auto run = liveness_.run();
  job->acked = true;
  auto writing = parts_.store->flush();
  co_await std::move(writing);
  if (!run.ended()) scheduleViews();
}

QCoro::Task<std::optional<BlobHandle>> PhoneJobEngine::blob(QString phoneId, QString sha256) {
  if (!parts_.snapshots) co_return std::nullopt;
  auto finding = parts_.snapshots->blobFor(std::move(phoneId), std::move(sha256));
  co_return co_await std::move(finding);
}

// ---- uploads

sync::TransferStatus PhoneJobEngine::transferStatus(const QString& phoneId, const QString& transferId) const {
  if (transferOf(phoneId, transferId)) {
    if (auto answer = parts_.receiver->status(transferId)) return *answer;
  }
  phonelink::refuse(PairingErrorCode::transferUnknown);
}

QCoro::Task<ChunkOutcome> PhoneJobEngine::putChunk(QString phoneId, QString transferId, qint64 index,
                                                   std::shared_ptr<phonelink::ChunkBody> body, qint64 length,
                                                   QString chunkSha256) {
  const auto transfer = transferOf(phoneId, transferId);
  if (!transfer) co_return ChunkOutcome::of(ChunkOutcome::Kind::unknown);
  const QString jobId = transfer->jobId;
  if (jobOf(phoneId, jobId)->state != PhoneJobState::waitingUpload) co_return ChunkOutcome::of(ChunkOutcome::Kind::gone);
  const auto run = liveness_.run();
  auto storing = parts_.receiver->putChunk(transferId, index, std::move(body), length, std::move(chunkSha256));
  const ChunkOutcome outcome = co_await std::move(storing);
  if (outcome.kind() != ChunkOutcome::Kind::storageFull || run.ended()) co_return outcome;
  const auto job = parts_.store->job(jobId);
  if (!job) co_return ChunkOutcome::of(ChunkOutcome::Kind::gone);
  auto refusing = storageFull(job, outcome.needBytes(), outcome.freeBytes());
  const ProtocolError refusal = co_await std::move(refusing);
  throw phonelink::ProtocolRefusal(refusal);
}

QCoro::Task<CommitResult> PhoneJobEngine::commit(QString phoneId, QString transferId, sync::CommitRequest request) {
  const auto transfer = transferOf(phoneId, transferId);
  if (!transfer) co_return CommitResult::of(CommitResult::Kind::unknown);
  const QString jobId = transfer->jobId;
  if (jobOf(phoneId, jobId)->state != PhoneJobState::waitingUpload &&
      transfer->state != sync::WireTransferState::committed) {
    co_return CommitResult::of(CommitResult::Kind::gone);
  }
  const auto run = liveness_.run();
  auto committing = parts_.receiver->commit(transferId, request.sha256);
  CommitResult outcome = co_await std::move(committing);
  if (run.ended()) co_return outcome;
  if (outcome.kind() == CommitResult::Kind::committed) {
    auto checking = afterCommit(jobId);
    co_await std::move(checking);
    co_return outcome;
  }
  if (outcome.kind() == CommitResult::Kind::storageFull) {
    const auto job = parts_.store->job(jobId);
    if (!job) co_return CommitResult::of(CommitResult::Kind::gone);
    auto refusing = storageFull(job, outcome.needBytes(), outcome.freeBytes());
    const ProtocolError refusal = co_await std::move(refusing);
  throw phonelink::ProtocolRefusal(refusal);
  }
  co_return outcome;
}

QCoro::Task<ProtocolError> PhoneJobEngine::storageFull(std::shared_ptr<PhoneJob> job, qint64 needBytes,
                                                       std::optional<qint64> freeBytes) {
  const auto run = liveness_.run();
  const bool waiting = job->state == PhoneJobState::waitingUpload;
  if (waiting) {
    fail(job, sync::WireJobErrorCode::storageFull);
    auto writing = parts_.store->flush();
    co_await std::move(writing);
  }
  if (!run.ended()) {
    try {
      auto cancelling = parts_.receiver->cancelForJob(job->jobId);
      co_await std::move(cancelling);
    } catch (...) {
      if (!run.ended()) report(QStringLiteral("phone.jobs.cancelTransfers"), std::current_exception());
    }
  }
  if (waiting) co_return insufficientStorage(needBytes, freeBytes);
  co_return ProtocolError(410, PairingErrorCode::transferGone);
}

// ---- after the last commit

QCoro::Task<void> PhoneJobEngine::afterCommit(QString jobId) {
  const auto run = liveness_.run();
  const auto job = parts_.store->job(jobId);
  if (!job || job->state != PhoneJobState::waitingUpload) co_return;
  for (const auto& source : job->sources) {
    if (job->dedupedFrom.count(source.fileId)) continue;
    const auto current = parts_.store->currentTransfer(jobId, source.fileId);
    if (!current || current->state != sync::WireTransferState::committed) co_return;
  }
  edit(job, [this](PhoneJob& j) {
    j.moveTo(PhoneJobState::queued, now());
    j.pendingInsert = true;
    j.queuePos = queuePositionOf(j);
  });
  auto writing = parts_.store->flush();
  co_await std::move(writing);
  if (!run.ended()) insert(jobId);
}

QCoro::Task<void> PhoneJobEngine::afterCommitSafe(QString jobId) {
  const auto run = liveness_.run();
  try {
    auto checking = afterCommit(std::move(jobId));
    co_await std::move(checking);
  } catch (...) {
    if (!run.ended()) report(QStringLiteral("phone.jobs.recover"), std::current_exception());
  }
}

std::map<QString, QString> PhoneJobEngine::insertFiles(const QString& jobId) const {
  std::map<QString, QString> files;
  const auto job = parts_.store->job(jobId);
  if (!job) return files;
  for (const auto& source : job->sources) {
    std::shared_ptr<PhoneTransfer> transfer;
    if (const auto deduped = job->dedupedFrom.find(source.fileId); deduped != job->dedupedFrom.end()) {
      transfer = parts_.store->transfer(deduped->second);
      if (!transfer || !transfer->storedPath || !parts_.store->isHeld(*transfer)) continue;
    } else {
      transfer = parts_.store->currentTransfer(jobId, source.fileId);
      if (!transfer || !transfer->storedPath || transfer->state != sync::WireTransferState::committed) continue;
    }
    files[source.fileId] = *transfer->storedPath;
  }
  return files;
}

void PhoneJobEngine::insert(const QString& jobId) {
  if (disposed_ || inserting_.count(jobId) || !parts_.importer) return;
  inserting_.insert(jobId);
  // Not awaited: the commit's answer goes out while the book is inserted.
  auto inserting = runInsert(jobId);
  Q_UNUSED(inserting);
}

QCoro::Task<void> PhoneJobEngine::runInsert(QString jobId) {
  const auto run = liveness_.run();
  const auto done = [this, run, jobId] {
    if (!run.ended()) inserting_.erase(jobId);
  };
  auto job = parts_.store->job(jobId);
  if (!job || !job->pendingInsert || isTerminal(job->state)) co_return done();
  if (insertFiles(jobId).size() < job->sources.size()) {
    fail(job, sync::WireJobErrorCode::audioUnreadable);
    auto writing = parts_.store->flush();
    co_await std::move(writing);
    co_return done();
  }
  std::set<QString> copyIds;
  for (const auto& [fileId, tid] : job->dedupedFrom) copyIds.insert(fileId);
  std::optional<UploadedImportOutcome> outcome;
  std::exception_ptr failure;
  try {
    auto importing = parts_.importer->import(job, [this, run, jobId] {
      return !run.ended() ? insertFiles(jobId) : std::map<QString, QString>();
    }, copyIds);
    outcome = co_await std::move(importing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (run.ended()) co_return;
  job = parts_.store->job(jobId);
  if (!job) co_return done();
  using Kind = UploadedImportOutcome::Kind;
  if (failure) {
    report(QStringLiteral("phone.jobs.insert"), failure);
    fail(job, sync::WireJobErrorCode::engineFailed);
  } else if (outcome->kind() == Kind::inserted) {
    if (!job->bookInsertedAtMs) job->bookInsertedAtMs = now();
    job->pendingInsert = false;
    if (job->desktopBookId) parts_.store->uploadedBookIds().insert(*job->desktopBookId);
    scheduleViews();
    if ((job->state == PhoneJobState::queued || job->state == PhoneJobState::processing) && job->desktopBookId) {
      drive(jobId);
    }
    coverAfterInsert(job, outcome->placed());
  } else if (outcome->kind() == Kind::failed) {
    if (outcome->reason() == u"book_deleted") {
      fail(job, sync::WireJobErrorCode::bookDeletedOnPc);
    } else if (outcome->reason() != u"job_ended") {
      report(QStringLiteral("phone.jobs.insert"), std::make_exception_ptr(std::logic_error("import")), outcome->reason());
      fail(job, sync::WireJobErrorCode::engineFailed);
    }
  } else if (outcome->kind() == Kind::importStorageFull) {
    fail(job, sync::WireJobErrorCode::storageFull);
  } else {
    fail(job, sync::WireJobErrorCode::audioUnreadable);
  }
  auto writing = parts_.store->flush();
  co_await std::move(writing);
  done();
}

QCoro::Task<void> PhoneJobEngine::recoverCommits() {
  const auto run = liveness_.run();
  try {
    auto recovering = parts_.receiver->recoverCommits();
    const std::vector<QString> recovered = co_await std::move(recovering);
    if (run.ended()) co_return;
    for (const QString& tid : recovered) {
      const auto transfer = parts_.store->transfer(tid);
      if (!transfer) continue;
      auto checking = afterCommit(transfer->jobId);
      co_await std::move(checking);
      if (run.ended() || disposed_) co_return;
    }
  } catch (...) {
    if (!run.ended()) report(QStringLiteral("phone.jobs.recover"), std::current_exception());
  }
}

// ---- cancel and covers

QCoro::Task<void> PhoneJobEngine::putCover(QString phoneId, QString jobId, std::shared_ptr<phonelink::ChunkBody> body,
                                           qint64 length, QString mime) {
  if (!jobOf(phoneId, jobId)) phonelink::refuse(PairingErrorCode::jobUnknown);
  QByteArray bytes;
  while (true) {
    auto reading = body->next();
    const auto block = co_await std::move(reading);
    if (!block) break;
    bytes += *block;
    if (bytes.size() > length) {
      body->cancel();
      break;
    }
  }
  if (bytes.size() != length) refuseLimit("mime");
  auto job = jobOf(phoneId, jobId);
  if (!job || !parts_.covers) co_return;
  const auto run = liveness_.run();
  CoverReceipt receipt = CoverReceipt::ignored;
  try {
    auto receiving = parts_.covers->receive(job, bytes, mime, wasUploaded(*job));
    receipt = co_await std::move(receiving);
  } catch (...) {
    if (!run.ended()) report(QStringLiteral("phone.jobs.cover"), std::current_exception());
    co_return;
  }
  if (receipt == CoverReceipt::refused) refuseLimit("mime");
  if (receipt == CoverReceipt::applied && !run.ended()) {
    auto writing = parts_.store->flush();
    co_await std::move(writing);
  }
}

void PhoneJobEngine::coverAfterInsert(const std::shared_ptr<PhoneJob>& job, const std::map<QString, QString>& placed) {
  if (disposed_ || !parts_.covers || job->book.chapters.empty()) return;
  auto chapters = job->book.chapters;
  std::stable_sort(chapters.begin(), chapters.end(), [](const auto& a, const auto& b) { return a.ordinal < b.ordinal; });
  const auto first = placed.find(chapters.front().fileId);
  if (first == placed.end()) return;
  track(coverSteps_, [](PhoneJobEngine* self, async::Liveness::Run run, std::shared_ptr<PhoneJob> job,
                        QString path) -> QCoro::Task<void> {
    try {
      auto covering = self->parts_.covers->afterInsert(job, path);
      co_await std::move(covering);
      if (!run.ended() && job->audioCover) {
        auto writing = self->parts_.store->flush();
        co_await std::move(writing);
      }
    } catch (...) {
      if (!run.ended()) self->report(QStringLiteral("phone.jobs.cover"), std::current_exception());
    }
  }(this, liveness_.run(), job, first->second));
}

QCoro::Task<void> PhoneJobEngine::sweepCovers() {
  if (!parts_.covers) co_return;
  std::set<QString> keep;
  for (const auto& job : parts_.store->jobs()) {
    if (job->pendingInsert && !isTerminal(job->state)) keep.insert(job->jobId);
  }
  try {
    auto sweeping = parts_.covers->sweep(std::move(keep));
    co_await std::move(sweeping);
  } catch (...) {
    report(QStringLiteral("phone.jobs.coverSweep"), std::current_exception());
  }
}

}  // namespace vn::phoneengine
