// The transfer receiver over a real store folder: chunk checks, the commit
// and its replacement, recovery after a crash, the sweep, and full disks
// injected through the file seam.
#include "desktop/data/phone/jobs/transfer_receiver.h"

#include "desktop/data/phone/link/body_stream.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/desktop/data/phone/jobs/engine_fixture.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace vn::phoneengine {
namespace {

using namespace std::chrono_literals;
using Kind = ChunkOutcome::Kind;
using sync::WireTransferState;
using testing::readAll;
using testing::writeAll;

// One day in milliseconds, the unit of the clock and of the transfer times.
constexpr qint64 kDay = 86'400'000;
constexpr qint64 kStart = 1'700'000'000'000;

// The same size and seed give the same bytes, so a failure can be repeated. The generator fills
// whole 32-bit words and the loop fills the rest: for 10 bytes it writes two words, then bytes 8
// and 9 get the values 8 and 9. Without the loop those bytes would stay uninitialized.
QByteArray randomBytes(qint64 size, quint32 seed) {
  QByteArray bytes(qsizetype(size), Qt::Uninitialized);
  QRandomGenerator gen(seed);
  gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  for (qsizetype i = bytes.size() / 4 * 4; i < bytes.size(); ++i) bytes[i] = char(i);
  return bytes;
}

// A body that hands out `data` in 64 KiB pieces only as the reader asks.
struct LazyBody {
  std::shared_ptr<phonelink::ChunkBody> body = std::make_shared<phonelink::ChunkBody>();
  // Counts the requests for data. It is shared with the callback, and a test reads it to prove
  // that a refused chunk's body was not touched.
  std::shared_ptr<int> asked = std::make_shared<int>(0);
  explicit LazyBody(QByteArray data) {
    auto at = std::make_shared<qsizetype>(0);
    auto bytes = std::make_shared<QByteArray>(std::move(data));
    // The body owns the callback, so a strong pointer captured in it would form a cycle and keep
    // the body alive for good.
    std::weak_ptr<phonelink::ChunkBody> weak = body;
    body->wanted = [weak, at, bytes, asked = asked] {
      ++*asked;
      auto b = weak.lock();
      if (!b) return;
      // The end is signalled on the request after the last piece. A body of 3'222'784 bytes goes
      // out in 50 pieces, the last one 11'520 bytes long, and the 51st request finishes it. An
      // empty body finishes on the first request.
      if (*at >= bytes->size()) return b->finish();
      b->deliver(bytes->mid(*at, 65'536));
      *at += 65'536;
    };
  }
};

// Wraps an errno value the way a failed file operation would report it. The result is a pointer,
// so a test can switch a failure on by assigning it and off with reset().
std::shared_ptr<platform::FileSystemError> errnoError(int error) {
  return std::make_shared<platform::FileSystemError>(QStringLiteral("Cannot write"), QStringLiteral("x"),
                                                     platform::OsError::fromErrno(error));
}

class TransferReceiverTest : public ::testing::Test {
 protected:
  // The store is loaded before a receiver is built on it.
  void SetUp() override {
    store = std::make_shared<PhoneJobStore>(dir.path());
    test::await(store->load());
    receiver = makeReceiver();
  }

  // Wraps the real file operations so that a test can make them fail. The wrappers read the
  // fixture's members at each call, so setting writeFails affects the receiver that already
  // exists. Call this again after replacing `store`, because the receiver is handed the store that
  // is current at that moment.
  std::unique_ptr<TransferReceiver> makeReceiver() {
    TransferFileOps ops = TransferFileOps::real();
    auto realWrite = ops.writeAt;
    auto realCreate = ops.createEmpty;
    ops.writeAt = [this, realWrite](const QString& p, qint64 at, const QByteArray& b) {
      // Throws before the real write, so an injected failure leaves the part file as it was.
      if (writeFails) throw *writeFails;
      realWrite(p, at, b);
    };
    ops.createEmpty = [this, realCreate](const QString& p) {
      if (createFails) throw *createFails;
      realCreate(p);
    };
    ops.hash = [this](QString path) {
      // Counts hashes of whole files. Chunk checks do not come through here: three stored chunks
      // and one commit leave the count at 1.
      ++hashes;
      return storage::hashFileSha256(std::move(path));
    };
    // Free space is always reported as 12'345 bytes, yet uploads of 20'000'000 bytes are accepted.
    // The figure shows up in the "storage full" answers and does not decide whether an upload may
    // start.
    return std::make_unique<TransferReceiver>(
        store, [](const QString&) { return std::optional<qint64>(12'345); },
        [this](std::shared_ptr<PhoneTransfer> t) -> QCoro::Task<void> {
          // Thrown inside the coroutine, so the receiver meets it when it awaits the journal,
          // before the store has written anything.
          if (journalFails) throw *journalFails;
          auto writing = store->writeJournal(std::move(t));
          co_await std::move(writing);
        },
        [this](const QString& jobId) { chunked.push_back(jobId); }, clock, ops);
  }

  // A job with one source of `data`, and its open transfer.
  std::shared_ptr<PhoneTransfer> upload(const QByteArray& data, qint64 chunkSize = kChunkSize,
                                        const QString& jobId = QStringLiteral("job-1")) {
    auto job = testing::sharedJob(jobId, jobId);
    job->sources.push_back({QStringLiteral("audio"), QStringLiteral("f1"), storage::sha256Hex(data), data.size(),
                            QStringLiteral("audio/mpeg")});
    store->putJob(job);
    return test::await(receiver->createTransfer(jobId, QStringLiteral("f1"), storage::sha256Hex(data), data.size(), chunkSize));
  }

  // Length and hash default to the true values of the body, so a test overrides just the one it
  // wants to be wrong.
  ChunkOutcome put(const PhoneTransfer& t, qint64 index, const QByteArray& body, std::optional<qint64> declared = {},
                   std::optional<QString> hash = {}) {
    LazyBody lazy(body);
    return test::await(receiver->putChunk(t.tid, index, lazy.body, declared.value_or(body.size()),
                                          hash.value_or(storage::sha256Hex(body))));
  }
  // The last chunk may be shorter than the others: 300 bytes at a chunk size of 128 give 128, 128
  // and 44, and chunk 2 is the 44 bytes from offset 256.
  static QByteArray chunk(const QByteArray& data, const PhoneTransfer& t, qint64 index) {
    return data.mid(qsizetype(index * t.chunkSize), qsizetype(t.chunkLength(index)));
  }
  // ASSERT_EQ returns from this helper and not from the test that called it, so after a failed
  // chunk the test carries on with an incomplete upload.
  void putAll(const QByteArray& data, const PhoneTransfer& t) {
    for (qint64 i = 0; i < t.chunkCount(); ++i) ASSERT_EQ(put(t, i, chunk(data, t, i)).kind(), Kind::stored);
  }

  QTemporaryDir dir;
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(kStart);
  std::shared_ptr<PhoneJobStore> store;
  std::unique_ptr<TransferReceiver> receiver;
  // Null means that the operation works normally.
  std::shared_ptr<platform::FileSystemError> writeFails, createFails, journalFails;
  int hashes = 0;
  // The job id of each call to the receiver's chunk callback, in order.
  std::vector<QString> chunked;
};

TEST_F(TransferReceiverTest, ChunksAreCheckedBeforeAnythingIsStored) {
  const QByteArray data = randomBytes(20'000'000, 1);
  const auto t = upload(data);
  ASSERT_EQ(t->chunkCount(), 3);
  // 20'000'000 − 2 × 8'388'608 = 3'222'784.
  ASSERT_EQ(t->chunkLength(2), 3'222'784);
  const QByteArray last = chunk(data, *t, 2);
  const QString lastHash = storage::sha256Hex(last);

  // Each case departs from a valid request for chunk 2 in one respect, so the expected kind
  // belongs to that fault alone. The uppercase hash is the right digest and is still refused for
  // its form.
  struct Case {
    const char* name;
    qint64 index;
    QByteArray body;
    qint64 declared;
    QString hash;
    Kind expected;
  };
  const Case cases[] = {
      {"declared a full chunk for the last", 2, last, kChunkSize, lastHash, Kind::tooLarge},
      {"one byte short", 2, last.left(last.size() - 1), 3'222'784, lastHash, Kind::badRequest},
      {"one byte long", 2, last + "x", 3'222'784, lastHash, Kind::badRequest},
      {"negative length", 2, last, -1, lastHash, Kind::badRequest},
      {"uppercase hash", 2, last, 3'222'784, lastHash.toUpper(), Kind::badRequest},
      {"wrong hash", 2, last, 3'222'784, storage::sha256Hex(QByteArray("other")), Kind::hashMismatch},
  };
  for (const Case& c : cases) {
    // A body can be read once, so each case gets a new one.
    LazyBody lazy(c.body);
    EXPECT_EQ(test::await(receiver->putChunk(t->tid, c.index, lazy.body, c.declared, c.hash)).kind(), c.expected) << c.name;
  }
  EXPECT_EQ(t->missing(), (std::vector<qint64>{0, 1, 2}));
  // The part file exists from creation on but is still empty, even after the case where a body of
  // the right length failed its hash.
  EXPECT_EQ(QFileInfo(store->partFile(t->tid)).size(), 0);

  // With three chunks the valid indexes are 0 to 2, so 3 is the first one past the end.
  for (qint64 index : {qint64(3), qint64(-1)}) {
    LazyBody lazy(last);
    EXPECT_EQ(test::await(receiver->putChunk(t->tid, index, lazy.body, last.size(), lastHash)).kind(), Kind::outOfRange);
    EXPECT_EQ(*lazy.asked, 0) << "the body was read";
  }
  LazyBody unknown(last);
  EXPECT_EQ(test::await(receiver->putChunk(QStringLiteral("nope"), 0, unknown.body, last.size(), lastHash)).kind(), Kind::unknown);
  EXPECT_EQ(*unknown.asked, 0);
  EXPECT_TRUE(chunked.empty());
}

TEST_F(TransferReceiverTest, ChunksInAnyOrderAssembleAndCommit) {
  const QByteArray data = randomBytes(20'000'000, 2);
  const auto t = upload(data);
  const QString tid = t->tid;
  // Moves away from the creation time, so that lastChunkAtMs can be seen to change.
  clock->advance(1000ms);
  for (qint64 i : {2, 0}) EXPECT_EQ(put(*t, i, chunk(data, *t, i)).kind(), Kind::stored);
  EXPECT_EQ(put(*t, 0, chunk(data, *t, 0)).kind(), Kind::alreadyStored);
  // The stored chunk's bytes are sent again with a different declared hash. Being stored already
  // does not excuse a hash that does not fit.
  EXPECT_EQ(put(*t, 0, chunk(data, *t, 0), {}, storage::sha256Hex(QByteArray("x"))).kind(), Kind::hashMismatch);
  EXPECT_EQ(t->lastChunkAtMs, kStart + 1000);
  // Two entries for four requests: the repeated chunk and the mismatch did not trigger the
  // callback.
  EXPECT_EQ(chunked, (std::vector<QString>{"job-1", "job-1"}));

  EXPECT_EQ(test::await(receiver->commit(tid, t->declaredSha)), CommitResult::incomplete({1}));
  // The hash given at commit has to be the one declared at creation. Neither this refusal nor the
  // incomplete one above ends the upload, so the missing chunk can still be sent.
  EXPECT_EQ(test::await(receiver->commit(tid, storage::sha256Hex(QByteArray("x")))), CommitResult::of(CommitResult::Kind::badRequest));
  EXPECT_EQ(t->state, WireTransferState::open);

  EXPECT_EQ(put(*t, 1, chunk(data, *t, 1)).kind(), Kind::stored);
  // The last chunk arrived before the middle one, and the file still has its exact length because
  // each chunk is written at its own offset.
  EXPECT_EQ(QFileInfo(store->partFile(tid)).size(), 20'000'000);
  const CommitResult done = test::await(receiver->commit(tid, t->declaredSha));
  EXPECT_EQ(done, CommitResult::committed(store->committedFile(tid)));
  EXPECT_EQ(t->state, WireTransferState::committed);
  EXPECT_TRUE(store->isHeld(*t));
  EXPECT_EQ(readAll(store->committedFile(tid)), data);
  EXPECT_FALSE(QFileInfo::exists(store->partFile(tid)));
  EXPECT_FALSE(QFileInfo::exists(store->journalFile(tid)));
  EXPECT_EQ(hashes, 1);

  // Again: the same answer without reading the file; chunks are refused.
  EXPECT_EQ(test::await(receiver->commit(tid, t->declaredSha)), done);
  EXPECT_EQ(hashes, 1);
  EXPECT_EQ(put(*t, 1, chunk(data, *t, 1)).kind(), Kind::gone);
  // The committed state reached jobs.json.
  PhoneJobStore reread(dir.path());
  // Nothing in this test flushes the store, so the commit itself has to have saved the state.
  test::await(reread.load());
  EXPECT_EQ(reread.transfer(tid)->state, WireTransferState::committed);
}

TEST_F(TransferReceiverTest, AFileThatDoesNotMatchStartsAgainAsANewTransfer) {
  const QByteArray data = randomBytes(300, 3);
  QByteArray wrong = data;
  // One bit of byte 100 is flipped. The chunks are sent with the hashes of their own wrong bytes
  // and pass the chunk check, so the mistake comes to light when the whole file is hashed at
  // commit.
  wrong[100] = char(wrong[100] ^ 1);
  const auto t = upload(data, 128);
  for (qint64 i = 0; i < t->chunkCount(); ++i) ASSERT_EQ(put(*t, i, chunk(wrong, *t, i)).kind(), Kind::stored);

  const CommitResult result = test::await(receiver->commit(t->tid, t->declaredSha));
  ASSERT_EQ(result.kind(), CommitResult::Kind::replaced);
  EXPECT_EQ(t->state, WireTransferState::cancelled);
  EXPECT_EQ(t->endedAtMs, kStart);
  for (const QString& path : {store->partFile(t->tid), store->journalFile(t->tid), store->committedFile(t->tid)}) {
    EXPECT_FALSE(QFileInfo::exists(path));
  }
  const auto next = store->transfer(result.replacementTransferId());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->restarts, 1);
  EXPECT_EQ(next->fileId, "f1");
  // Three missing chunks show that the replacement kept the chunk size of 128; at the default size
  // 300 bytes would be a single chunk.
  EXPECT_EQ(next->missing(), (std::vector<qint64>{0, 1, 2}));
  EXPECT_TRUE(QFileInfo::exists(store->partFile(next->tid)));
  // The cancelled upload is no longer listed, so a phone that asks about the job is led to the
  // replacement.
  const auto current = receiver->currentTransfers(QStringLiteral("job-1"));
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(current[0], next);
  EXPECT_EQ(test::await(receiver->commit(t->tid, t->declaredSha)), CommitResult::of(CommitResult::Kind::gone));
  EXPECT_EQ(result.toString(), "Replaced(" + next->tid + ")");
}

TEST_F(TransferReceiverTest, ConcurrentCommitsShareOneHash) {
  const QByteArray data = randomBytes(1000, 4);
  const auto t = upload(data, 256);
  putAll(data, *t);
  std::optional<CommitResult> a, b;
  // The lambda has no captures and takes what it needs as parameters. The closure is gone at the
  // end of the statement while the coroutine still runs, and parameters live on in the coroutine's
  // frame.
  auto first = [](QCoro::Task<CommitResult> task, std::optional<CommitResult>* out) -> QCoro::Task<void> {
    *out = co_await std::move(task);
  }(receiver->commit(t->tid, t->declaredSha), &a);
  auto second = [](QCoro::Task<CommitResult> task, std::optional<CommitResult>* out) -> QCoro::Task<void> {
    *out = co_await std::move(task);
  }(receiver->commit(t->tid, t->declaredSha), &b);
  // Both commits have been started before the wait, so the second one comes in while the first is
  // unfinished and has to join it rather than hash again.
  ASSERT_TRUE(test::waitUntil([&] { return a && b; }));
  EXPECT_EQ(*a, CommitResult::committed(store->committedFile(t->tid)));
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(hashes, 1);
}

TEST_F(TransferReceiverTest, ACommitCutShortByACrashIsFinishedLater) {
  const QByteArray data = randomBytes(1000, 5);
  const auto t = upload(data, 256);
  putAll(data, *t);
  // Saves the state to disk, so that the second store below can load the transfer with its
  // received chunks.
  test::await(store->flush());
  // The move happened; the state change did not.
  ASSERT_TRUE(QFile::rename(store->partFile(t->tid), store->committedFile(t->tid)));
  // The part file is gone, but the chunk is already marked as received, so the answer does not
  // depend on the file.
  EXPECT_EQ(put(*t, 1, chunk(data, *t, 1)).kind(), Kind::alreadyStored);

  // A fresh start finds it.
  auto restarted = std::make_shared<PhoneJobStore>(dir.path());
  test::await(restarted->load());
  // `store` has to be replaced before makeReceiver, because both the receiver and its journal
  // callback use it.
  store = restarted;
  receiver = makeReceiver();
  EXPECT_EQ(test::await(receiver->recoverCommits()), std::vector<QString>{t->tid});
  const auto after = store->transfer(t->tid);
  EXPECT_EQ(after->state, WireTransferState::committed);
  EXPECT_TRUE(store->isHeld(*after));
  EXPECT_FALSE(QFileInfo::exists(store->journalFile(t->tid)));
  // A finished commit is not reported again, so recovery can be run more than once.
  EXPECT_TRUE(test::await(receiver->recoverCommits()).empty());
}

TEST_F(TransferReceiverTest, ACommitFindsTheMovedFileItself) {
  const QByteArray data = randomBytes(1000, 6);
  const auto t = upload(data, 256);
  putAll(data, *t);
  ASSERT_TRUE(QFile::rename(store->partFile(t->tid), store->committedFile(t->tid)));
  t->clearReceived(2);  // the bitmap no longer matters once the file is whole
  // Chunk 2 counts as missing, yet the answer is not "incomplete": a file already in the committed
  // place is looked at before the bitmap. It is still hashed before it is accepted.
  EXPECT_EQ(test::await(receiver->commit(t->tid, t->declaredSha)), CommitResult::committed(store->committedFile(t->tid)));
  EXPECT_EQ(hashes, 1);
}

TEST_F(TransferReceiverTest, ABadCommittedFileAtStartSendsTheUploadBackToTheBeginning) {
  const QByteArray data = randomBytes(1000, 7);
  const auto t = upload(data, 256);
  putAll(data, *t);
  test::await(store->flush());
  ASSERT_TRUE(QFile::rename(store->partFile(t->tid), store->committedFile(t->tid)));
  // One byte short of the declared 1000, so the moved file can't be the one that was promised.
  ASSERT_TRUE(QFile::resize(store->committedFile(t->tid), 999));
  EXPECT_TRUE(test::await(receiver->recoverCommits()).empty());
  // The same transfer opens again under its old id, unlike a mismatch at commit, which cancels the
  // transfer and creates a replacement.
  EXPECT_EQ(t->state, WireTransferState::open);
  EXPECT_FALSE(QFileInfo::exists(store->committedFile(t->tid)));
  EXPECT_EQ(QFileInfo(store->partFile(t->tid)).size(), 0);
  EXPECT_EQ(t->missing(), (std::vector<qint64>{0, 1, 2, 3}));
  // The cleared bitmap has to be on disk as well. Otherwise the next start would believe in chunks
  // that the new, empty part file does not hold.
  PhoneJobStore reread(dir.path());
  test::await(reread.load());
  EXPECT_EQ(reread.transfer(t->tid)->missing(), (std::vector<qint64>{0, 1, 2, 3}));
}

TEST_F(TransferReceiverTest, AnEmptyFileHasNoChunksAndCommitsAtOnce) {
  const auto t = upload(QByteArray());
  EXPECT_EQ(t->chunkCount(), 0);
  // With no chunks even index 0 is past the end, so an empty file is committed without sending
  // anything.
  EXPECT_EQ(put(*t, 0, QByteArray()).kind(), Kind::outOfRange);
  EXPECT_EQ(test::await(receiver->commit(t->tid, storage::sha256Hex(QByteArray()))).kind(), CommitResult::Kind::committed);
}

TEST_F(TransferReceiverTest, CreatingATransferChecksItsArguments) {
  const QString sha = QString(64, QLatin1Char('a'));
  // Returns the error as "name: message|value", or an empty string when nothing was thrown, so an
  // argument accepted by mistake fails the comparison.
  const auto refusal = [&](QString jobId, QString fileId, QString digest, qint64 size) -> QString {
    try {
      test::await(receiver->createTransfer(jobId, fileId, digest, size));
    } catch (const sync::WireArgumentError& e) {
      return e.name() + ": " + e.message() + "|" + e.value();
    }
    return {};
  };
  EXPECT_EQ(refusal("../j", "f", sha, 1), "jobId: not a wire id|<redacted>");
  EXPECT_EQ(refusal("j", "f/1", sha, 1), "fileId: not a wire id|<redacted>");
  EXPECT_EQ(refusal("j", "f", sha.toUpper(), 1), "sha256: not a sha|<redacted>");
  EXPECT_TRUE(refusal("j", "f", sha, -1).startsWith("size: "));
  // One byte over 2048 × 8'388'608 = 17'179'869'184, which would need a 2049th chunk. The exact
  // limit is accepted below.
  EXPECT_EQ(refusal("j", "f", sha, 2048 * kChunkSize + 1), "size: over kMaxChunksPerFile chunks|");
  // The arguments are checked before anything is registered, so the refused calls leave no
  // transfer behind.
  EXPECT_TRUE(store->transfers().empty());
  const auto largest = test::await(receiver->createTransfer("j", "f", sha, 17'179'869'184));
  EXPECT_EQ(largest->chunkCount(), 2048);
}

TEST_F(TransferReceiverTest, AFullDiskLeavesTheUploadAsItWas) {
  const QByteArray data = randomBytes(1000, 8);
  const auto t = upload(data, 256);
  ASSERT_EQ(put(*t, 0, chunk(data, *t, 0)).kind(), Kind::stored);
  const qint64 lastChunk = t->lastChunkAtMs;
  // The clock moves on so that a failed chunk which wrongly updated lastChunkAtMs would be
  // noticed.
  clock->advance(5000ms);
  // ceil(1000 × 1.1) + 512 MiB
  const ChunkOutcome full = ChunkOutcome::storageFull(1100 + 536'870'912, 12'345);

  writeFails = errnoError(ENOSPC);
  EXPECT_EQ(put(*t, 1, chunk(data, *t, 1)), full);
  writeFails.reset();
  // Here the write has succeeded and the journal fails. The chunk must still count as missing,
  // because after a restart nothing on disk would say that it had arrived. A used-up quota is
  // answered like a full disk.
  journalFails = errnoError(EDQUOT);
  EXPECT_EQ(put(*t, 1, chunk(data, *t, 1)), full);
  EXPECT_EQ(full.toString().toStdString(), "ChunkOutcome.storageFull(needBytes: 536872012, freeBytes: 12345)");
  EXPECT_EQ(t->missing(), (std::vector<qint64>{1, 2, 3}));
  EXPECT_EQ(t->lastChunkAtMs, lastChunk);
  // A permission error is not a lack of space, so it is passed on as an exception instead of
  // becoming a "storage full" outcome.
  journalFails = errnoError(EACCES);
  EXPECT_THROW(put(*t, 1, chunk(data, *t, 1)), platform::FileSystemError);
  journalFails.reset();
  // The chunk refused three times is stored now, so the failures did not leave the upload in a
  // state that blocks a retry.
  EXPECT_EQ(put(*t, 1, chunk(data, *t, 1)).kind(), Kind::stored);

  createFails = errnoError(ENOSPC);
  const std::size_t before = store->transfers().size();
  EXPECT_THROW(test::await(receiver->createTransfer("job-2", "f", t->declaredSha, 10)), TransferStorageFull);
  EXPECT_EQ(store->transfers().size(), before);
  createFails.reset();
  // This failure comes after the part file has been created, so the receiver has to remove that
  // file again. The count of files below would show a leftover.
  journalFails = errnoError(ENOSPC);
  EXPECT_THROW(test::await(receiver->createTransfer("job-2", "f", t->declaredSha, 10)), TransferStorageFull);
  EXPECT_EQ(store->transfers().size(), before);
  QStringList left = QDir(store->transfersDir()).entryList(QDir::Files);
  EXPECT_EQ(left.size(), 2) << left.join(", ").toStdString();  // the first upload's part and journal
}

TEST_F(TransferReceiverTest, NoSpaceForAReplacementStillEndsTheOldUpload) {
  const QByteArray data = randomBytes(300, 9);
  const auto t = upload(data, 128);
  for (qint64 i = 0; i < t->chunkCount(); ++i) ASSERT_EQ(put(*t, i, chunk(data, *t, i)).kind(), Kind::stored);
  // All chunks are marked as received but the file is one byte short, so the commit has to start
  // over and fails to create the new part file.
  ASSERT_TRUE(QFile::resize(store->partFile(t->tid), 299));
  createFails = errnoError(ENOSPC);
  const CommitResult result = test::await(receiver->commit(t->tid, t->declaredSha));
  // ceil(300 × 1.1) = 330, plus the 512 MiB reserve.
  EXPECT_EQ(result, CommitResult::storageFull(330 + 536'870'912, 12'345));
  EXPECT_EQ(t->state, WireTransferState::cancelled);
  // The one transfer left is the cancelled one; no half-made replacement was registered.
  EXPECT_EQ(store->transfersForJob(QStringLiteral("job-1")).size(), 1u);
}

TEST_F(TransferReceiverTest, TheSweepExpiresStaleUploadsAndForgetsEndedOnes) {
  const QByteArray data = randomBytes(300, 10);
  const auto stale = upload(data, 128, QStringLiteral("job-stale"));
  const auto fresh = upload(data, 128, QStringLiteral("job-fresh"));
  const auto ended23 = upload(data, 128, QStringLiteral("job-23"));
  const auto ended25 = upload(data, 128, QStringLiteral("job-25"));
  auto nothing = testing::sharedJob(QStringLiteral("job-none"), QStringLiteral("job-none"));
  // This job has no transfer whose last chunk could be dated, so its age counts from its creation.
  nothing->createdAtMs = kStart;
  store->putJob(nothing);
  // One millisecond past seven days, counted from the last activity of job-stale.
  const qint64 sweepAt = kStart + 7 * kDay + 1;
  for (const auto& t : {ended23, ended25}) {
    t->state = WireTransferState::cancelled;
    // They ended 23 and 25 hours before the sweep, on either side of the one-day limit for ended
    // transfers. Their jobs are cancelled too, and the sweep does not report them as expired.
    t->endedAtMs = sweepAt - (t == ended23 ? 23 : 25) * 3'600'000;
    store->job(t->jobId)->state = PhoneJobState::cancelled;
  }
  clock->advanceTo(kStart + 2 * kDay);
  // A chunk on day 2 restarts the count for job-fresh: at the sweep its last activity is five days
  // and a millisecond old.
  ASSERT_EQ(put(*fresh, 0, chunk(data, *fresh, 0)).kind(), Kind::stored);
  // Three leftovers without a transfer. The sweep removes the one named like a part file with a
  // valid id and leaves the other two, whose names don't fit that pattern.
  writeAll(QDir(store->transfersDir()).filePath(QStringLiteral("stray-1.part")), "x");
  writeAll(QDir(store->transfersDir()).filePath(QStringLiteral("not a wire id.part")), "x");
  writeAll(QDir(store->transfersDir()).filePath(QStringLiteral("notes.txt")), "x");

  // Unknown to the phone once it ended more than a day ago, swept or not.
  clock->advanceTo(sweepAt - 3'600'000);
  // ended25 ended 25 hours before sweepAt, so an hour before sweepAt it is exactly one day old and
  // still reported. One millisecond later it is not, although the store still holds it.
  EXPECT_TRUE(receiver->status(ended25->tid));
  clock->advanceTo(sweepAt - 3'600'000 + 1);
  EXPECT_EQ(receiver->status(ended25->tid), std::nullopt);

  clock->advanceTo(sweepAt);
  EXPECT_TRUE(receiver->status(ended23->tid));
  const TransferSweep swept = test::await(receiver->sweep());
  EXPECT_EQ(swept.expiredJobIds, (std::set<QString>{"job-stale", "job-none"}));
  EXPECT_EQ(stale->state, WireTransferState::expired);
  // An expired upload ends at the time of the sweep, not at the moment it became stale.
  EXPECT_EQ(stale->endedAtMs, kStart + 7 * kDay + 1);
  EXPECT_FALSE(QFileInfo::exists(store->partFile(stale->tid)));
  EXPECT_EQ(fresh->state, WireTransferState::open);
  EXPECT_TRUE(QFileInfo::exists(store->partFile(fresh->tid)));
  EXPECT_TRUE(store->transfer(ended23->tid));
  EXPECT_FALSE(store->transfer(ended25->tid));
  const QStringList left = QDir(store->transfersDir()).entryList(QDir::Files);
  EXPECT_FALSE(left.contains("stray-1.part"));
  EXPECT_TRUE(left.contains("not a wire id.part"));
  EXPECT_TRUE(left.contains("notes.txt"));
}

TEST_F(TransferReceiverTest, CancellingAJobEndsItsOpenUploads) {
  const QByteArray data = randomBytes(300, 11);
  const auto t = upload(data, 128);
  test::await(receiver->cancelForJob(QStringLiteral("job-1")));
  EXPECT_EQ(t->state, WireTransferState::cancelled);
  EXPECT_EQ(t->endedAtMs, kStart);
  EXPECT_FALSE(QFileInfo::exists(store->partFile(t->tid)));
  EXPECT_EQ(put(*t, 0, chunk(data, *t, 0)).kind(), Kind::gone);
  const auto status = receiver->status(t->tid);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, WireTransferState::cancelled);
  // No chunk was ever sent, but an upload that has ended lists nothing as missing, so the phone is
  // not asked for more data.
  EXPECT_TRUE(status->missing.empty());
}

TEST(ReceiverResultTest, ResultsPrintAsTheirNames) {
  EXPECT_EQ(ChunkOutcome::of(Kind::alreadyStored).toString(), "ChunkOutcome.alreadyStored");
  // An unknown amount of free space prints as null.
  EXPECT_EQ(ChunkOutcome::storageFull(5, std::nullopt).toString(), "ChunkOutcome.storageFull(needBytes: 5, freeBytes: null)");
  EXPECT_EQ(CommitResult::incomplete({1, 4}).toString(), "Incomplete([1, 4])");
  EXPECT_EQ(CommitResult::committed("a").toString(), "Committed");
  EXPECT_EQ(CommitResult::storageFull(7, 3).toString(), "CommitStorageFull(needBytes: 7, freeBytes: 3)");
  // Both print as "Committed", but equality also compares the path.
  EXPECT_NE(CommitResult::committed("a"), CommitResult::committed("b"));
  EXPECT_EQ(TransferStorageFull().what(), std::string("TransferStorageFull"));
}

}  // namespace
}  // namespace vn::phoneengine
