// Receives the audio files a phone uploads for a job: 8 MiB chunks in any
// order, each checked by its SHA-256 before it touches the disk, written at
// its offset and journaled; the whole file checked on commit, a replacement
// upload started when it does not match; interrupted commits finished at
// start, stale uploads expired and unneeded files removed by the sweep.
#pragma once

#include "desktop/data/phone/jobs/phone_job_store.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/util/async/keyed_serial_chain.h"
#include "shared/core/util/async/liveness.h"
#include "shared/core/util/async/shared_task_map.h"
#include "shared/core/util/clock/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace vn::phonelink {
class ChunkBody;
}

namespace vn::phoneengine {

inline constexpr qint64 kChunkSize = 8'388'608;
inline constexpr qint64 kMaxChunksPerFile = 2'048;

class ChunkOutcome {
 public:
  enum class Kind { stored, alreadyStored, unknown, gone, outOfRange, tooLarge, badRequest, hashMismatch, storageFull };

  static ChunkOutcome of(Kind kind) { return ChunkOutcome(kind); }
  static ChunkOutcome storageFull(qint64 needBytes, std::optional<qint64> freeBytes);

  Kind kind() const { return kind_; }
  qint64 needBytes() const { return needBytes_; }
  std::optional<qint64> freeBytes() const { return freeBytes_; }
  // "stored", "alreadyStored", ...
  QString name() const;
  // "ChunkOutcome.stored"; "ChunkOutcome.storageFull(needBytes: N, freeBytes: M)".
  QString toString() const;
  bool operator==(const ChunkOutcome&) const = default;

 private:
  explicit ChunkOutcome(Kind kind) : kind_(kind) {}
  Kind kind_;
  qint64 needBytes_ = 0;
  std::optional<qint64> freeBytes_;
};

class CommitResult {
 public:
  enum class Kind { committed, incomplete, replaced, badRequest, storageFull, gone, unknown };

  static CommitResult committed(QString path);
  static CommitResult incomplete(std::vector<qint64> missing);
  static CommitResult replaced(QString replacementTransferId);
  static CommitResult storageFull(qint64 needBytes, std::optional<qint64> freeBytes);
  static CommitResult of(Kind kind) { return CommitResult(kind); }

  Kind kind() const { return kind_; }
  const QString& path() const { return text_; }
  const QString& replacementTransferId() const { return text_; }
  const std::vector<qint64>& missing() const { return missing_; }
  qint64 needBytes() const { return needBytes_; }
  std::optional<qint64> freeBytes() const { return freeBytes_; }
  // "Committed", "Incomplete([1, 2])", "Replaced(<id>)", "BadRequest",
  // "CommitStorageFull(needBytes: N, freeBytes: M)", "Gone", "Unknown".
  QString toString() const;
  bool operator==(const CommitResult&) const = default;

 private:
  explicit CommitResult(Kind kind) : kind_(kind) {}
  Kind kind_;
  QString text_;
  std::vector<qint64> missing_;
  qint64 needBytes_ = 0;
  std::optional<qint64> freeBytes_;
};

// Creating a transfer found the disk full; nothing of it remains.
class TransferStorageFull : public std::runtime_error {
 public:
  TransferStorageFull() : std::runtime_error("TransferStorageFull") {}
};

struct TransferSweep {
  std::set<QString> expiredJobIds;
};

// The file work of uploads, in one place so tests can fail it. The defaults
// write to disk (flushed) and hash on a pool thread; they throw
// platform::FileSystemError with the operating-system error.
struct TransferFileOps {
  std::function<void(const QString& path)> createEmpty;
  std::function<void(const QString& path, qint64 offset, const QByteArray& bytes)> writeAt;
  std::function<QCoro::Task<storage::CanonicalFileHash>(QString path)> hash;
  static TransferFileOps real();
};

class TransferReceiver {
 public:
  using FreeSpace = std::function<std::optional<qint64>(const QString& folder)>;
  using JournalWriter = std::function<QCoro::Task<void>(std::shared_ptr<PhoneTransfer>)>;
  using ChunkCallback = std::function<void(const QString& jobId)>;

  TransferReceiver(std::shared_ptr<PhoneJobStore> store, FreeSpace freeSpace, JournalWriter journalWriter,
                   ChunkCallback onChunk = {}, std::shared_ptr<clock::Clock> clock = {},
                   TransferFileOps files = TransferFileOps::real());
  ~TransferReceiver();

  QCoro::Task<ChunkOutcome> putChunk(QString tid, qint64 index, std::shared_ptr<phonelink::ChunkBody> body,
                                     qint64 declaredLength, QString chunkHash);
  QCoro::Task<CommitResult> commit(QString tid, QString sha256);
  std::optional<sync::TransferStatus> status(const QString& tid) const;
  std::vector<std::shared_ptr<PhoneTransfer>> currentTransfers(const QString& jobId) const;
  QCoro::Task<void> cancelForJob(QString jobId);
  QString committedFile(const QString& tid) const { return store_->committedFile(tid); }
  std::optional<qint64> freeBytes() const;
  QCoro::Task<std::vector<QString>> recoverCommits();
  QCoro::Task<TransferSweep> sweep();
  // A new open transfer, in the store but not flushed. Throws
  // sync::WireArgumentError for bad arguments, TransferStorageFull for a full
  // disk, and any other failure as it came.
  QCoro::Task<std::shared_ptr<PhoneTransfer>> createTransfer(QString jobId, QString fileId, QString sha256, qint64 size,
                                                             qint64 chunkSize = kChunkSize, qint64 restarts = 0);

  // The space a job's upload needs, for the storage-full answers.
  qint64 needBytesFor(const QString& jobId) const;

 private:
  QCoro::Task<CommitResult> commitLocked(QString tid);
  QCoro::Task<void> endTransfer(QString tid, sync::WireTransferState state, bool onlyIfOpen);
  std::vector<std::shared_ptr<PhoneTransfer>> knownTransfers() const;
  void deleteFiles(const QString& tid) const;
  void flushLater();
  qint64 now() const { return clock_->nowMs(); }

  std::shared_ptr<PhoneJobStore> store_;
  FreeSpace freeSpace_;
  JournalWriter journalWriter_;
  ChunkCallback onChunk_;
  std::shared_ptr<clock::Clock> clock_;
  TransferFileOps files_;
  async::KeyedSerialChain<QString> locks_;
  async::SharedTaskMap<QString, CommitResult> commits_;
  async::Liveness liveness_;
};

// Whether a failure is a file-system error that says the disk is full.
bool isDiskFullError(std::exception_ptr error);

}  // namespace vn::phoneengine
