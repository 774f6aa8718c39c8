// Chunked uploads: chunk checks and writes, commits and their replacements,
// recovery of interrupted commits, and the sweep of stale uploads and files.
#include "desktop/data/phone/jobs/transfer_receiver.h"

#include "desktop/data/phone/link/body_stream.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/async/worker_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace vn::phoneengine {

using sync::WireArgumentError;
using sync::WireTransferState;

namespace {

// 24 hours in milliseconds. An ended transfer is still reported by status() for this long after
// endedAtMs, and sweep() drops its record and files only once more than this has passed.
constexpr qint64 kEndedKeptMs = 86'400'000;
// 7 days in milliseconds, used only when the store gives no upload deadline. status() counts it
// from the last chunk, sweep() from the job's creation.
constexpr qint64 kTransferLifetimeMs = 604'800'000;

// Takes the error number as an argument because close() may overwrite errno; callers that must
// close first save it beforehand. The OS error travels in the exception, where isDiskFullError()
// looks for it.
[[noreturn]] void failFile(const QString& what, const QString& path, int error) {
  throw platform::FileSystemError(what, path, platform::OsError::fromErrno(error));
}

// Creates the file, or empties one that is already there. The file is flushed first and its folder
// after it, because on POSIX systems flushing a file does not by itself make its new directory
// entry survive a crash.
void createEmptyFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) failFile(QStringLiteral("Cannot create"), path, errno);
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    failFile(QStringLiteral("Cannot flush"), path, error);
  }
  ::close(fd);
  storage::syncFolderOf(path);
}

// Writes one chunk into its place in the part file. There is no O_TRUNC, since that would wipe the
// chunks already stored. Chunks may arrive in any order: writing at offset 2000 into an empty file
// leaves bytes 0 to 1999 as a hole that reads as zeros until those chunks come.
void writeAtOffset(const QString& path, qint64 offset, const QByteArray& bytes) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) failFile(QStringLiteral("Cannot open"), path, errno);
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  off_t at = off_t(offset);
  // pwrite may store fewer bytes than asked. With 1000 bytes at offset 2000 and a first write of
  // 600, the next round writes the remaining 400 at 2600.
  while (left > 0) {
    const ssize_t n = ::pwrite(fd, p, size_t(left), at);
    if (n < 0) {
      // A signal came before any byte was written, so the same write is repeated.
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      failFile(QStringLiteral("Cannot write"), path, error);
    }
    p += n;
    left -= n;
    at += n;
  }
  // The journal is about to say this chunk is stored.
  if (::fdatasync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    failFile(QStringLiteral("Cannot flush"), path, error);
  }
  ::close(fd);
}

// Committed does not count as ended: such a transfer keeps its file and is not subject to the
// 24-hour limit.
bool isEnded(const PhoneTransfer& t) {
  return t.state == WireTransferState::cancelled || t.state == WireTransferState::expired;
}

// Compares the paths as text after making them absolute and cleaning them. Symbolic links are not
// resolved, so two names for one file through a link count as different.
bool samePath(const QString& a, const QString& b) {
  return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

}  // namespace

// Rethrows the error to learn its type, so the pointer must not be null. A FileSystemError without
// an OS error, or an exception of another type, gives false and is then passed on by the callers
// as an ordinary failure.
bool isDiskFullError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::FileSystemError& e) {
    return e.osError() && platform::isDiskFull(*e.osError());
  } catch (...) {
    return false;
  }
}

// ---- results

ChunkOutcome ChunkOutcome::storageFull(qint64 needBytes, std::optional<qint64> freeBytes) {
  ChunkOutcome outcome(Kind::storageFull);
  outcome.needBytes_ = needBytes;
  outcome.freeBytes_ = freeBytes;
  return outcome;
}

QString ChunkOutcome::name() const {
  switch (kind_) {
    case Kind::stored: return QStringLiteral("stored");
    case Kind::alreadyStored: return QStringLiteral("alreadyStored");
    case Kind::unknown: return QStringLiteral("unknown");
    case Kind::gone: return QStringLiteral("gone");
    case Kind::outOfRange: return QStringLiteral("outOfRange");
    case Kind::tooLarge: return QStringLiteral("tooLarge");
    case Kind::badRequest: return QStringLiteral("badRequest");
    case Kind::hashMismatch: return QStringLiteral("hashMismatch");
    case Kind::storageFull: return QStringLiteral("storageFull");
  }
  return {};
}

namespace {
QString numberOrNull(std::optional<qint64> value) { return value ? QString::number(*value) : QStringLiteral("null"); }
}  // namespace

QString ChunkOutcome::toString() const {
  QString text = QStringLiteral("ChunkOutcome.") + name();
  if (kind_ == Kind::storageFull) {
    text += QStringLiteral("(needBytes: %1, freeBytes: %2)").arg(needBytes_).arg(numberOrNull(freeBytes_));
  }
  return text;
}

// text_ serves two kinds of result: the file's path here, the new transfer's id in replaced().
// Check the kind before reading it.
CommitResult CommitResult::committed(QString path) {
  CommitResult result(Kind::committed);
  result.text_ = std::move(path);
  return result;
}

CommitResult CommitResult::incomplete(std::vector<qint64> missing) {
  CommitResult result(Kind::incomplete);
  result.missing_ = std::move(missing);
  return result;
}

CommitResult CommitResult::replaced(QString replacementTransferId) {
  CommitResult result(Kind::replaced);
  result.text_ = std::move(replacementTransferId);
  return result;
}

CommitResult CommitResult::storageFull(qint64 needBytes, std::optional<qint64> freeBytes) {
  CommitResult result(Kind::storageFull);
  result.needBytes_ = needBytes;
  result.freeBytes_ = freeBytes;
  return result;
}

QString CommitResult::toString() const {
  switch (kind_) {
    case Kind::committed: return QStringLiteral("Committed");
    case Kind::incomplete: {
      QStringList items;
      for (qint64 i : missing_) items << QString::number(i);
      return QStringLiteral("Incomplete([%1])").arg(items.join(QStringLiteral(", ")));
    }
    case Kind::replaced: return QStringLiteral("Replaced(%1)").arg(text_);
    case Kind::badRequest: return QStringLiteral("BadRequest");
    case Kind::storageFull:
      return QStringLiteral("CommitStorageFull(needBytes: %1, freeBytes: %2)").arg(needBytes_).arg(numberOrNull(freeBytes_));
    case Kind::gone: return QStringLiteral("Gone");
    case Kind::unknown: return QStringLiteral("Unknown");
  }
  return {};
}

// createEmpty and writeAt block while the disk flushes, so createTransfer() and putChunk() run
// them on a worker; recoverCommits() calls createEmpty in place. hash already returns a task and
// is awaited directly.
TransferFileOps TransferFileOps::real() {
  TransferFileOps ops;
  ops.createEmpty = createEmptyFile;
  ops.writeAt = writeAtOffset;
  ops.hash = [](QString path) { return storage::hashFileSha256(std::move(path)); };
  return ops;
}

// ---- the receiver

TransferReceiver::TransferReceiver(std::shared_ptr<PhoneJobStore> store, FreeSpace freeSpace,
                                   JournalWriter journalWriter, ChunkCallback onChunk,
                                   std::shared_ptr<clock::Clock> clock, TransferFileOps files)
    : store_(std::move(store)),
      freeSpace_(std::move(freeSpace)),
      journalWriter_(std::move(journalWriter)),
      onChunk_(std::move(onChunk)),
      clock_(clock ? std::move(clock) : clock::systemClock()),
      files_(std::move(files)) {}

TransferReceiver::~TransferReceiver() { liveness_.end(); }

// Gives nullopt when no free-space function was supplied, so the storageFull results then carry an
// unknown amount. If the transfers folder has not been created yet, its existing parent is
// measured instead.
std::optional<qint64> TransferReceiver::freeBytes() const {
  if (!freeSpace_) return std::nullopt;
  QDir dir(store_->transfersDir());
  while (!dir.exists() && !dir.isRoot()) {
    if (!dir.cdUp()) break;
  }
  return freeSpace_(dir.absolutePath());
}

// Counts the whole job, including bytes already uploaded, not just what is left. Without a job
// record it sums the current transfers, which hold one entry per file, so a replaced upload is not
// counted twice.
qint64 TransferReceiver::needBytesFor(const QString& jobId) const {
  qint64 total = 0;
  if (const auto job = store_->job(jobId)) {
    for (const auto& source : job->sources) total += source.size;
  } else {
    for (const auto& t : currentTransfers(jobId)) total += t->size;
  }
  return sync::freeSpaceNeededFor(total);
}

// Removing a file that does not exist merely returns false, so this works at whatever stage the
// transfer has reached. The record stays in the store. Callers hold the lock for tid, except
// createTransfer(), whose tid has not been handed out yet.
void TransferReceiver::deleteFiles(const QString& tid) const {
  QFile::remove(store_->partFile(tid));
  QFile::remove(store_->journalFile(tid));
  QFile::remove(store_->committedFile(tid));
}

void TransferReceiver::flushLater() {
  // Not awaited: the write finishes on its own and folds with the next ones.
  auto flushing = store_->flush();
  Q_UNUSED(flushing);
}

// Checks every argument before changing anything, then registers the transfer, creates its empty
// part file and writes its first journal. If either disk step fails, both record and files are
// taken back. A full disk surfaces as TransferStorageFull, other failures as they were thrown. A
// size of 0 is accepted.
QCoro::Task<std::shared_ptr<PhoneTransfer>> TransferReceiver::createTransfer(QString jobId, QString fileId,
                                                                           QString sha256, qint64 size,
                                                                           qint64 chunkSize, qint64 restarts) {
  requireWireId(jobId, QStringLiteral("jobId"));
  requireWireId(fileId, QStringLiteral("fileId"));
  if (!sync::isSha256Hex(sha256)) {
    throw WireArgumentError(QStringLiteral("sha256"), QStringLiteral("not a sha"), QStringLiteral("<redacted>"));
  }
  if (size < 0) throw WireArgumentError(QStringLiteral("size"), QStringLiteral("must not be negative"));
  if (chunkSize < 1) throw WireArgumentError(QStringLiteral("chunkSize"), QStringLiteral("must be at least 1"));
  if (PhoneTransfer::chunkCountFor(size, chunkSize) > kMaxChunksPerFile) {
    throw WireArgumentError(QStringLiteral("size"), QStringLiteral("over kMaxChunksPerFile chunks"));
  }
  const QString tid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (store_->transfer(tid)) throw std::logic_error("transfer id already in use");
  auto transfer = std::make_shared<PhoneTransfer>(tid, jobId, fileId, sha256, size, chunkSize, WireTransferState::open,
                                                  now(), restarts);
  // Registered before the part file exists, because sweep() deletes transfer files whose id has no
  // open transfer. In the other order, a sweep running during the awaits below could remove the
  // new file.
  store_->putTransfer(transfer);
  std::exception_ptr failure;
  try {
    QCoro::Task<void> creating = async::onWorker([create = files_.createEmpty, part = store_->partFile(tid)] { create(part); });
    co_await std::move(creating);
    QCoro::Task<void> journaling = journalWriter_(transfer);
    co_await std::move(journaling);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    store_->removeTransfer(tid);
    deleteFiles(tid);
    if (isDiskFullError(failure)) throw TransferStorageFull();
    std::rethrow_exception(failure);
  }
  co_return transfer;
}

// Stores one chunk in two stages: the body is read and hashed in memory without the lock, then the
// state is checked again under the lock before writing. Bytes reach the disk before the chunk is
// marked and journalled, so a crash in between costs a resend and never leaves a mark without
// data. Disk failures other than a full disk are thrown, not returned.
QCoro::Task<ChunkOutcome> TransferReceiver::putChunk(QString tid, qint64 index, std::shared_ptr<phonelink::ChunkBody> body,
                                                     qint64 declaredLength, QString chunkHash) {
  using Kind = ChunkOutcome::Kind;
  auto transfer = store_->transfer(tid);
  if (!transfer) co_return ChunkOutcome::of(Kind::unknown);
  if (transfer->state != WireTransferState::open) co_return ChunkOutcome::of(Kind::gone);
  if (index < 0 || index >= transfer->chunkCount()) co_return ChunkOutcome::of(Kind::outOfRange);
  const qint64 length = transfer->chunkLength(index);
  // Must come before the next test, which would answer tooLarge for a negative length too. That
  // test demands the exact length, so a shorter declared length also gets tooLarge.
  if (declaredLength < 0) co_return ChunkOutcome::of(Kind::badRequest);
  if (declaredLength != length) co_return ChunkOutcome::of(Kind::tooLarge);
  if (!sync::isSha256Hex(chunkHash)) co_return ChunkOutcome::of(Kind::badRequest);

  // Read and hash outside the lock; nothing touches the disk before the
  // digest matches.
  QByteArray buffer;
  buffer.reserve(qsizetype(length));
  storage::Sha256 digest;
  bool over = false;
  bool broken = false;
  try {
    while (true) {
      QCoro::Task<std::optional<QByteArray>> reading = body->next();
      const std::optional<QByteArray> piece = co_await std::move(reading);
      if (!piece) break;
      // Once over is set it stays set, and the rest of the body is read but thrown away. With
      // length 1000 and 900 bytes held, a 200-byte piece is refused; without the flag, a following
      // 100-byte piece would fit and make a body with a gap look exactly full. The buffer never
      // grows past length.
      if (over || buffer.size() + piece->size() > length) {
        over = true;
        continue;
      }
      digest.add(piece->constData(), size_t(piece->size()));
      buffer.append(*piece);
    }
  } catch (...) {
    broken = true;
  }
  if (broken) {
    body->cancel();
    co_return ChunkOutcome::of(Kind::badRequest);
  }
  if (over || buffer.size() != length) co_return ChunkOutcome::of(Kind::badRequest);
  if (digest.hex() != chunkHash) co_return ChunkOutcome::of(Kind::hashMismatch);

  auto turn = locks_.take(tid);
  QCoro::Task<void> waiting = turn->wait();
  co_await std::move(waiting);
  // Looked up again because a commit, cancel or sweep may have run while the body was read or the
  // lock awaited. Writing on the old answer could recreate a part file that was just deleted,
  // since writeAtOffset() creates missing files.
  transfer = store_->transfer(tid);
  if (!transfer) co_return ChunkOutcome::of(Kind::unknown);
  if (transfer->state != WireTransferState::open) co_return ChunkOutcome::of(Kind::gone);
  // A chunk sent twice is answered without another write; its bytes are not compared with the ones
  // already stored.
  if (transfer->hasChunk(index)) co_return ChunkOutcome::of(Kind::alreadyStored);
  const QString part = store_->partFile(tid);
  // An open transfer with only a committed file is a commit that was cut off after its move.
  // Writing here would create a new part file holding just this chunk, and commitLocked() would
  // pick it over the complete file.
  if (!QFileInfo::exists(part) && QFileInfo::exists(store_->committedFile(tid))) {
    co_return ChunkOutcome::of(Kind::alreadyStored);
  }

  std::exception_ptr failure;
  try {
    QCoro::Task<void> writing = async::onWorker(
        [write = files_.writeAt, part, at = index * transfer->chunkSize, buffer] { write(part, at, buffer); });
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The chunk is still unmarked here, so a resend writes the same range again and covers
    // whatever a partial write left.
    if (isDiskFullError(failure)) co_return ChunkOutcome::storageFull(needBytesFor(transfer->jobId), freeBytes());
    std::rethrow_exception(failure);
  }

  // The journal writer receives only the transfer, so the mark and time must be set before the
  // call to be recorded. The old time is kept so that a failed journal can be undone completely.
  const qint64 before = transfer->lastChunkAtMs;
  transfer->markReceived(index);
  transfer->lastChunkAtMs = now();
  try {
    QCoro::Task<void> journaling = journalWriter_(transfer);
    co_await std::move(journaling);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Without this, memory would claim a chunk the journal lacks, and a resend would get
    // alreadyStored. The time goes back too, because status() may derive the expiry from it.
    transfer->clearReceived(index);
    transfer->lastChunkAtMs = before;
    if (isDiskFullError(failure)) co_return ChunkOutcome::storageFull(needBytesFor(transfer->jobId), freeBytes());
    std::rethrow_exception(failure);
  }
  flushLater();
  if (onChunk_) {
    try {
      onChunk_(transfer->jobId);
    } catch (...) {
      // Only a display hint.
      diagnostics::ignoreFailure("phone.transfer.chunkShown");
    }
  }
  co_return ChunkOutcome::of(Kind::stored);
}

// Answers the plain cases without the lock. Committing a finished transfer again returns its
// stored path, so a phone that missed the first reply can repeat the request. The sha must equal
// the one declared at creation; commitLocked() then checks the file itself against that declared
// value.
QCoro::Task<CommitResult> TransferReceiver::commit(QString tid, QString sha256) {
  const auto transfer = store_->transfer(tid);
  if (!transfer) co_return CommitResult::of(CommitResult::Kind::unknown);
  if (transfer->state == WireTransferState::committed) {
    co_return CommitResult::committed(transfer->storedPath.value_or(store_->committedFile(tid)));
  }
  if (transfer->state != WireTransferState::open) co_return CommitResult::of(CommitResult::Kind::gone);
  if (sha256 != transfer->declaredSha) co_return CommitResult::of(CommitResult::Kind::badRequest);
  QCoro::Task<CommitResult> running = commits_.run(tid, [this, tid] { return commitLocked(tid); });
  co_return co_await std::move(running);
}

// Verifies the whole file and moves it into place, or replaces the upload with a fresh one if the
// check fails. The state is read again under the lock, since an earlier holder may have committed
// or ended the transfer.
QCoro::Task<CommitResult> TransferReceiver::commitLocked(QString tid) {
  using Kind = CommitResult::Kind;
  auto turn = locks_.take(tid);
  QCoro::Task<void> waiting = turn->wait();
  co_await std::move(waiting);
  const auto transfer = store_->transfer(tid);
  if (!transfer) co_return CommitResult::of(Kind::unknown);
  const QString committed = store_->committedFile(tid);
  if (transfer->state == WireTransferState::committed) {
    co_return CommitResult::committed(transfer->storedPath.value_or(committed));
  }
  if (transfer->state != WireTransferState::open) co_return CommitResult::of(Kind::gone);

  const QString part = store_->partFile(tid);
  std::optional<QString> file;
  // Only the committed file exists when an earlier commit stopped after its move; it is then
  // checked and finished from there.
  if (QFileInfo::exists(part)) {
    file = part;
  } else if (QFileInfo::exists(committed)) {
    file = committed;
  }
  // Missing chunks are not looked for in a file that was already moved, as it had passed this test
  // before. If neither file exists, file is empty and also differs from committed: unmarked chunks
  // are reported, and with none unmarked the upload starts over below.
  if (file != committed) {
    std::vector<qint64> missing = transfer->missing();
    if (!missing.empty()) co_return CommitResult::incomplete(std::move(missing));
  }
  if (file) {
    QCoro::Task<storage::CanonicalFileHash> hashing = files_.hash(*file);
    const storage::CanonicalFileHash hash = co_await std::move(hashing);
    // Chunk hashes only vouch for each body as it was received; this is the check of the assembled
    // file on disk.
    if (hash.size == transfer->size && hash.digest == transfer->declaredSha) {
      // The order matters: move, record, flush, then delete the journal. A stop after the move
      // leaves an open transfer with a committed file, which recoverCommits() looks for. The
      // journal goes last because, until the flush is done, the saved record may still say open
      // and need its chunk marks.
      if (*file == part) storage::moveIntoPlace(part, committed);
      store_->setStoredFile(*transfer, committed);
      transfer->state = WireTransferState::committed;
      QCoro::Task<void> flushing = store_->flush();
      co_await std::move(flushing);
      QFile::remove(store_->journalFile(tid));
      co_return CommitResult::committed(committed);
    }
  }

  // The whole file failed its check: start the upload again.
  std::shared_ptr<PhoneTransfer> replacement;
  std::exception_ptr failure;
  // The replacement is made while the old transfer is still intact, so an unexpected failure
  // leaves the old one open and the commit can be tried again. Holding the old lock here cannot
  // deadlock, because createTransfer() takes none. The raised restarts count makes
  // currentTransfers() prefer the new transfer while both are open.
  try {
    QCoro::Task<std::shared_ptr<PhoneTransfer>> creating =
        createTransfer(transfer->jobId, transfer->fileId, transfer->declaredSha, transfer->size, transfer->chunkSize,
                       transfer->restarts + 1);
    replacement = co_await std::move(creating);
  } catch (const TransferStorageFull&) {
    // Still ends the old transfer below.
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  deleteFiles(tid);
  transfer->state = WireTransferState::cancelled;
  transfer->endedAtMs = now();
  QCoro::Task<void> flushing = store_->flush();
  co_await std::move(flushing);
  // Reached with no replacement only when the disk was full. The old files are already deleted, so
  // the free space reported includes what they gave back.
  if (!replacement) co_return CommitResult::storageFull(needBytesFor(transfer->jobId), freeBytes());
  co_return CommitResult::replaced(replacement->tid);
}

// Hides an ended transfer after 24 hours even if no sweep has removed it yet: at exactly
// 86,400,000 ms it is still reported, one millisecond later it is not. An ended transfer without
// an end time is reported until sweep() gives it one.
std::optional<sync::TransferStatus> TransferReceiver::status(const QString& tid) const {
  const auto transfer = store_->transfer(tid);
  if (!transfer) return std::nullopt;
  if (isEnded(*transfer) && transfer->endedAtMs && now() - *transfer->endedAtMs > kEndedKeptMs) return std::nullopt;
  return transfer->toStatus(store_->uploadExpiresAtMs(transfer->jobId).value_or(transfer->lastChunkAtMs + kTransferLifetimeMs));
}

// Picks one transfer per file, leaving out ended ones. Files follow the job's source order, then
// come files known only from transfers. The highest restarts count wins, so of two open uploads
// with counts 0 and 1 the second is returned; on a tie the later in the store's list wins. A file
// with no live transfer gets no entry.
std::vector<std::shared_ptr<PhoneTransfer>> TransferReceiver::currentTransfers(const QString& jobId) const {
  const auto all = store_->transfersForJob(jobId);
  std::vector<QString> fileIds;
  if (const auto job = store_->job(jobId)) {
    for (const auto& source : job->sources) fileIds.push_back(source.fileId);
  }
  for (const auto& t : all) {
    if (std::find(fileIds.begin(), fileIds.end(), t->fileId) == fileIds.end()) fileIds.push_back(t->fileId);
  }
  std::vector<std::shared_ptr<PhoneTransfer>> out;
  for (const QString& fileId : fileIds) {
    std::shared_ptr<PhoneTransfer> best;
    for (const auto& t : all) {
      if (t->fileId != fileId || isEnded(*t)) continue;
      if (!best || t->restarts >= best->restarts) best = t;
    }
    if (best) out.push_back(std::move(best));
  }
  return out;
}

// Ends one transfer under its lock and deletes its files, leaving the flush to the caller. With
// onlyIfOpen false, a committed transfer is ended as well and loses its committed file.
QCoro::Task<void> TransferReceiver::endTransfer(QString tid, WireTransferState state, bool onlyIfOpen) {
  auto turn = locks_.take(tid);
  QCoro::Task<void> waiting = turn->wait();
  co_await std::move(waiting);
  const auto transfer = store_->transfer(tid);
  if (!transfer || (onlyIfOpen && transfer->state != WireTransferState::open)) co_return;
  transfer->state = state;
  transfer->endedAtMs = now();
  deleteFiles(tid);
}

QCoro::Task<void> TransferReceiver::cancelForJob(QString jobId) {
  std::vector<QCoro::Task<void>> ending;
  for (const auto& t : store_->transfersForJob(jobId)) {
    // QCoro tasks start running when called, so the transfers wait for their own locks side by
    // side and are merely collected below. Passing true protects an upload that gets committed
    // during that wait.
    if (t->state == WireTransferState::open) ending.push_back(endTransfer(t->tid, WireTransferState::cancelled, true));
  }
  if (ending.empty()) co_return;
  for (auto& task : ending) co_await std::move(task);
  QCoro::Task<void> flushing = store_->flush();
  co_await std::move(flushing);
}

// Leaves out transfers that have neither a job nor a file on disk. The returned list holds shared
// pointers, so the loops over it can await while the store's own collection changes.
std::vector<std::shared_ptr<PhoneTransfer>> TransferReceiver::knownTransfers() const {
  QSet<QString> onDisk;
  // The id is the text before the first dot, so abc.journal.json.tmp and abc.part both count for
  // abc.
  for (const QString& name : QDir(store_->transfersDir()).entryList(QDir::Files)) onDisk.insert(name.section(QLatin1Char('.'), 0, 0));
  std::vector<std::shared_ptr<PhoneTransfer>> known;
  for (const auto& t : store_->transfers()) {
    if (store_->job(t->jobId) || onDisk.contains(t->tid)) known.push_back(t);
  }
  return known;
}

// Finishes commits that stopped between moving the file and saving the record, and returns the ids
// it completed. A file that fails its check is deleted and the transfer stays open for the phone
// to send what is missing.
QCoro::Task<std::vector<QString>> TransferReceiver::recoverCommits() {
  std::vector<QString> completed;
  bool changed = false;
  for (const auto& known : knownTransfers()) {
    const QString tid = known->tid;
    if (known->state != WireTransferState::open || !QFileInfo::exists(store_->committedFile(tid))) continue;
    auto turn = locks_.take(tid);
    QCoro::Task<void> waiting = turn->wait();
    co_await std::move(waiting);
    const auto transfer = store_->transfer(tid);
    const QString committed = store_->committedFile(tid);
    // Repeats the test made before the lock, because a running commit may have completed this
    // transfer in the meantime.
    if (!transfer || transfer->state != WireTransferState::open || !QFileInfo::exists(committed)) continue;
    std::optional<storage::CanonicalFileHash> hash;
    try {
      QCoro::Task<storage::CanonicalFileHash> hashing = files_.hash(committed);
      hash = co_await std::move(hashing);
    } catch (...) {
      continue;  // a later start tries again
    }
    const QString part = store_->partFile(tid);
    if (hash->size == transfer->size && hash->digest == transfer->declaredSha) {
      try {
        store_->setStoredFile(*transfer, committed);
      } catch (...) {
        continue;
      }
      transfer->state = WireTransferState::committed;
      QFile::remove(part);
      completed.push_back(tid);
      changed = true;
      continue;
    }
    QFile::remove(committed);
    // A remaining part file keeps its chunk marks. Without one the marks must be cleared, or
    // putChunk() would answer alreadyStored for bytes that no longer exist.
    if (!QFileInfo::exists(part)) {
      transfer->clearAll();
      try {
        files_.createEmpty(part);
        QCoro::Task<void> journaling = journalWriter_(transfer);
        co_await std::move(journaling);
      } catch (...) {
        // The phone sends every chunk again either way.
        diagnostics::ignoreFailure("phone.transfer.restart");
      }
    }
    changed = true;
  }
  if (changed) {
    QCoro::Task<void> flushing = store_->flush();
    co_await std::move(flushing);
  }
  // Deleted only after the flush, for the same reason as in commitLocked().
  for (const QString& tid : completed) QFile::remove(store_->journalFile(tid));
  co_return completed;
}

// Works in three passes: expire open uploads past their deadline, forget transfers that ended more
// than 24 hours ago, and delete leftover files. Expired jobs are only reported to the caller;
// their own state is not changed here.
QCoro::Task<TransferSweep> TransferReceiver::sweep() {
  const qint64 at = now();
  const auto known = knownTransfers();
  TransferSweep result;
  for (const auto& job : store_->jobs()) {
    if (job->state != PhoneJobState::waitingUpload) continue;
    const qint64 deadline = store_->uploadExpiresAtMs(job->jobId).value_or(job->createdAtMs + kTransferLifetimeMs);
    if (at >= deadline) result.expiredJobIds.insert(job->jobId);
  }
  bool changed = false;
  std::map<QString, std::vector<QString>> openByJob;
  for (const auto& t : known) {
    if (t->state == WireTransferState::open) openByJob[t->jobId].push_back(t->tid);
  }
  for (const auto& [jobId, tids] : openByJob) {
    const auto expires = store_->uploadExpiresAtMs(jobId);
    // Besides the expired jobs found above, this covers uploads whose job is gone or no longer
    // waiting, as long as the store still gives a deadline and it has passed.
    if (!result.expiredJobIds.count(jobId) && !(expires && at >= *expires)) continue;
    for (const QString& tid : tids) {
      auto turn = locks_.take(tid);
      QCoro::Task<void> waiting = turn->wait();
      co_await std::move(waiting);
      const auto transfer = store_->transfer(tid);
      // A commit may have finished while this waited for the lock; its file must not be deleted as
      // expired.
      if (!transfer || transfer->state != WireTransferState::open) continue;
      transfer->state = WireTransferState::expired;
      transfer->endedAtMs = at;
      deleteFiles(tid);
      changed = true;
    }
  }
  for (const auto& t : known) {
    if (!isEnded(*t)) continue;
    // Without an end time the age cannot be computed, so the 24 hours start now. Transfers expired
    // in this same sweep have an age of 0 and also stay, letting the phone still learn their
    // state.
    if (!t->endedAtMs) {
      t->endedAtMs = at;
      changed = true;
      continue;
    }
    if (at - *t->endedAtMs <= kEndedKeptMs) continue;
    auto turn = locks_.take(t->tid);
    QCoro::Task<void> waiting = turn->wait();
    co_await std::move(waiting);
    // During the wait the record may have been removed or another put under the same id, so only
    // the very object that was judged is dropped.
    if (store_->transfer(t->tid) != t) continue;
    deleteFiles(t->tid);
    store_->removeTransfer(t->tid);
    changed = true;
  }
  static const char* const kSuffixes[] = {".journal.json.tmp", ".journal.json", ".part", ".committed"};
  const QDir folder(store_->transfersDir());
  for (const QString& name : folder.entryList(QDir::Files)) {
    for (const char* suffix : kSuffixes) {
      const QLatin1String ending(suffix);
      if (!name.endsWith(ending)) continue;
      const QString stem = name.left(name.size() - ending.size());
      // A name whose stem is not a valid id is left alone, as are files with none of the listed
      // endings.
      if (!sync::isValidWireId(stem)) break;
      const QString path = folder.filePath(name);
      const auto transfer = store_->transfer(stem);
      const bool open = transfer && transfer->state == WireTransferState::open;
      // An open transfer keeps all its files. A committed one keeps only the file its record
      // points to, so a journal left by a stop just before its removal goes here. Files of ended
      // or unknown transfers are deleted. The loop has no co_await, so no other coroutine on this
      // thread can change a transfer between its lookup and the removal.
      bool keep = open;
      if (ending == QLatin1String(".committed") && transfer && transfer->state == WireTransferState::committed) {
        keep = transfer->storedPath && samePath(*transfer->storedPath, path);
      }
      if (!keep) QFile::remove(path);
      break;
    }
  }
  // Deleting leftover files does not set changed, because it alters no record.
  if (changed) {
    QCoro::Task<void> flushing = store_->flush();
    co_await std::move(flushing);
  }
  co_return result;
}

}  // namespace vn::phoneengine
