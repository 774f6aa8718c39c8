// The phone-facing operations after a job exists: status with long poll,
// result, ack, blobs, upload chunks, commits and covers; what happens once
// the last file of a job is committed (the book is inserted), and the
// recovery of commits at start. A job whose book is in goes to the running
// step below.
#pragma once

#include "desktop/data/phone/jobs/blob_handle.h"
#include "desktop/data/phone/jobs/phone_job.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace vn::phonelink {
class ChunkBody;
}

namespace vn::sync {
struct ResultManifest;
}

namespace vn::phoneengine {

class ChunkOutcome;
class CommitResult;
class PhoneJobCore;
class PhoneJobRunning;

class PhoneJobUploads {
 public:
  static constexpr qint64 kLongestPollMs = 25'000;

  PhoneJobUploads(PhoneJobCore& core, PhoneJobRunning& running);
  PhoneJobUploads(const PhoneJobUploads&) = delete;
  PhoneJobUploads& operator=(const PhoneJobUploads&) = delete;

  // `phoneId` is the authenticated caller's; a job or transfer of another
  // phone is treated as unknown. Refusals are thrown as
  // phonelink::ProtocolRefusal.
  QCoro::Task<sync::JobStatus> status(QString phoneId, QString jobId, std::optional<qint64> since,
                                      std::optional<std::chrono::milliseconds> wait);
  QCoro::Task<sync::ResultManifest> result(QString phoneId, QString jobId);
  QCoro::Task<void> ack(QString phoneId, QString jobId);
  QCoro::Task<std::optional<BlobHandle>> blob(QString phoneId, QString sha256);
  sync::TransferStatus transferStatus(const QString& phoneId, const QString& transferId) const;
  QCoro::Task<ChunkOutcome> putChunk(QString phoneId, QString transferId, qint64 index,
                                     std::shared_ptr<phonelink::ChunkBody> body, qint64 length, QString chunkSha256);
  QCoro::Task<CommitResult> commit(QString phoneId, QString transferId, sync::CommitRequest request);
  QCoro::Task<void> putCover(QString phoneId, QString jobId, std::shared_ptr<phonelink::ChunkBody> body, qint64 length,
                             QString mime);

  // Inserts the book of a job whose files all arrived; not awaited.
  void insert(const QString& jobId);
  // Uploads whose last commit a stop cut short move on.
  QCoro::Task<void> recoverCommits();
  // Moves a job whose files all arrived on; failures are reported.
  QCoro::Task<void> afterCommitSafe(QString jobId);
  // Pending covers of no job waiting for its book go.
  QCoro::Task<void> sweepCovers();

 private:
  std::shared_ptr<PhoneJob> jobOf(const QString& phoneId, const QString& jobId) const;
  std::shared_ptr<PhoneTransfer> transferOf(const QString& phoneId, const QString& transferId) const;
  QCoro::Task<void> guardGone(std::shared_ptr<PhoneJob> job);
  QCoro::Task<sync::ProtocolError> storageFull(std::shared_ptr<PhoneJob> job, qint64 needBytes,
                                               std::optional<qint64> freeBytes);
  QCoro::Task<void> afterCommit(QString jobId);
  QCoro::Task<void> runInsert(QString jobId);
  std::map<QString, QString> insertFiles(const QString& jobId) const;
  void coverAfterInsert(const std::shared_ptr<PhoneJob>& job, const std::map<QString, QString>& placed);

  PhoneJobCore& core_;
  PhoneJobRunning& running_;
  std::set<QString> inserting_;
};

}  // namespace vn::phoneengine
