// The phone job store over a real folder: what it loads, what it sets aside,
// how its writes fold together, and its indexes.
#include "desktop/data/phone/jobs/phone_job_store.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/wire_errors.h"
#include "tests/desktop/data/phone/jobs/engine_fixture.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vn::phoneengine {
namespace {

using sync::WireJson;
using sync::WireTransferState;
using testing::readAll;
using testing::sharedJob;
using testing::writeAll;

// One failure as the store handed it over, without the rest of PhoneStoreFailure. The tests match
// both parts exactly: the tag tells which load or save step failed, the message tells why.
struct Report {
  QString tag;
  QString message;
};

// Gives each test its own temporary folder, removed when the fixture goes. The failure callback
// appends to reports through the captured this, so a store must not outlive the fixture. The
// stores are locals of the test bodies and are gone by then.
class PhoneJobStoreTest : public ::testing::Test {
 protected:
  // Builds a store that has read nothing yet, for tests about the state before a load. A test
  // passes its own replace function to count, hold up or fail the writes.
  std::unique_ptr<PhoneJobStore> makeStore(ReplaceFile replace = {}) {
    return std::make_unique<PhoneJobStore>(
        dir.path(), [this](const QString& tag, const PhoneStoreFailure& f) { reports.push_back({tag, f.message}); },
        std::move(replace));
  }
  // Waits for the load to end, so the caller may look at jobs and reports at once. Calling it
  // again in the same test acts as a restart over the same folder.
  std::unique_ptr<PhoneJobStore> loaded(ReplaceFile replace = {}) {
    auto store = makeStore(std::move(replace));
    test::await(store->load());
    return store;
  }
  QString file(const QString& name) const { return dir.filePath(name); }
  // Returns bare file names, not paths, so a caller has to pass them through file() before reading
  // or deleting them.
  QStringList asideFiles(const QString& name) const {
    return QDir(dir.path()).entryList({name + QStringLiteral(".corrupt-*")}, QDir::Files);
  }
  // With the default size of 30 and the chunk size of 10 there are three chunks, 0 to 2, and none
  // is received at the start. The 100 is the time of the last chunk, and restarts decides which
  // transfer is current for a file.
  static std::shared_ptr<PhoneTransfer> transfer(const QString& tid, const QString& jobId, qint64 restarts = 0,
                                                 qint64 size = 30) {
    return std::make_shared<PhoneTransfer>(tid, jobId, QStringLiteral("f1"), QString(64, QLatin1Char('d')), size, 10,
                                           WireTransferState::open, 100, restarts);
  }

  QTemporaryDir dir;
  std::vector<Report> reports;
};

// j2 is put before j1 on purpose: an order sorted by id would differ from the order of insertion,
// and it is the latter that has to survive the reload.
TEST_F(PhoneJobStoreTest, EverythingStoredComesBackInTheSameOrderAfterALoad) {
  auto store = loaded();
  EXPECT_TRUE(QFileInfo(store->transfersDir()).isDir());
  EXPECT_TRUE(QFileInfo(store->resultsDir()).isDir());
  store->putJob(sharedJob(QStringLiteral("j2"), QStringLiteral("c2")));
  store->putJob(sharedJob(QStringLiteral("j1"), QStringLiteral("c1")));
  store->joinClient(store->job(QStringLiteral("j1")), QStringLiteral("c1-again"));
  store->putTransfer(transfer(QStringLiteral("t1"), QStringLiteral("j1")));
  store->putAlias({QStringLiteral("isbn"), QStringLiteral("123"), QStringLiteral("book-1")});
  // These go in unsorted and come out as B, a, b: the order is by character code, where capitals
  // stand before small letters, and not by the alphabet.
  store->uploadedBookIds() = {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a")};
  store->putCached({QStringLiteral("book-1"), QStringLiteral("k1"), QStringLiteral("src1"), std::nullopt});
  test::await(store->flush());

  // The order of the keys is part of what is checked, so they are collected by walking the object
  // and not looked up one by one.
  const WireJson root = testing::parse(readAll(file(QStringLiteral("jobs.json"))));
  std::vector<std::string> keys;
  for (const auto& [key, value] : root.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "jobs", "transfers", "aliases", "uploadedBookIds"}));
  EXPECT_EQ(root["uploadedBookIds"], WireJson::array({"B", "a", "b"}));
  // Compares the raw bytes, so a change in spacing or key order fails here. The absent
  // canonicalSha is written as null and not left out.
  EXPECT_EQ(readAll(file(QStringLiteral("identity-cache.json"))),
            R"({"version":1,"entries":[{"bookId":"book-1","fileKey":"k1","src1":"src1","canonicalSha":null}]})");

  auto again = loaded();
  // Equal text covers the whole state in one step. The lookups below then show that the indexes,
  // which are not in the file as such, were built again by the load.
  EXPECT_EQ(again->jobsFileText(), store->jobsFileText());
  ASSERT_EQ(again->jobs().size(), 2u);
  EXPECT_EQ(again->jobs()[0]->jobId, "j2");
  EXPECT_EQ(again->jobByClient(QStringLiteral("phone-a"), QStringLiteral("c1-again"))->jobId, "j1");
  EXPECT_EQ(again->aliasFor(QStringLiteral("isbn"), QStringLiteral("123")), "book-1");
  EXPECT_TRUE(again->cached(QStringLiteral("book-1"), QStringLiteral("k1")));
  EXPECT_TRUE(reports.empty());
}

// Until a load has read the folder, the store cannot know what jobs.json holds, and writing its
// own short list would replace the saved one. The flush still has to finish here, or the await
// would hang.
TEST_F(PhoneJobStoreTest, AStoreNeverLoadedWritesNothing) {
  auto store = makeStore();
  store->putJob(sharedJob(QStringLiteral("j1")));
  test::await(store->flush());
  EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("jobs.json"))));
}

// Starts from one valid text and breaks a single thing per case. Each time the store must come up
// empty, move the file away with its bytes unchanged and report once.
TEST_F(PhoneJobStoreTest, BrokenJobsFilesAreSetAsideWholeWithTheirReason) {
  auto good = loaded();
  good->putJob(sharedJob(QStringLiteral("j1"), QStringLiteral("c1")));
  good->putJob(sharedJob(QStringLiteral("j2"), QStringLiteral("c2")));
  good->putTransfer(transfer(QStringLiteral("t1"), QStringLiteral("j1")));
  const WireJson valid = testing::parse(good->jobsFileText());

  // Gives j2 the joined id c1, which j1 already has as its own for the same phone. Each job is
  // valid alone, so this can only be found by comparing the jobs.
  const auto withJoined = [&] {
    WireJson j = valid;
    j["jobs"][1]["joinedClientJobIds"] = WireJson::array({"c1"});
    return j;
  };
  const auto without = [&](const char* key) {
    WireJson j = valid;
    j.erase(key);
    return j;
  };
  // The path is a JSON pointer, so "/transfers/0/received" reaches into the first transfer. In the
  // bad bitmap case "AAAA" decodes to three bytes, while three chunks need just one.
  const auto with = [&](const char* path, WireJson value) {
    WireJson j = valid;
    j[WireJson::json_pointer(path)] = std::move(value);
    return j;
  };
  // A missing version counts as an unsupported one, while a missing aliases list makes the file
  // unreadable. The message is what tells the two apart.
  const struct {
    const char* name;
    QByteArray text;
    const char* message;
  } cases[] = {
      {"version 2", QByteArray::fromStdString(sync::compactJson(with("/version", 2))), "state file version unsupported"},
      {"no version", QByteArray::fromStdString(sync::compactJson(without("version"))), "state file version unsupported"},
      {"bad bitmap", QByteArray::fromStdString(sync::compactJson(with("/transfers/0/received", "AAAA"))), "state file unreadable"},
      {"shared client id", QByteArray::fromStdString(sync::compactJson(withJoined())), "state file unreadable"},
      {"no aliases", QByteArray::fromStdString(sync::compactJson(without("aliases"))), "state file unreadable"},
      {"not json", "{\"version\":1,", "state file unreadable"},
      {"a list", "[1]", "state file unreadable"},
  };
  for (const auto& c : cases) {
    // The cases share one folder and one list of reports, so both are emptied first. Otherwise the
    // counts of exactly one below would include the case before.
    reports.clear();
    for (const QString& name : asideFiles(QStringLiteral("jobs.json"))) QFile::remove(file(name));
    writeAll(file(QStringLiteral("jobs.json")), c.text);
    auto store = loaded();
    EXPECT_TRUE(store->jobs().empty()) << c.name;
    EXPECT_TRUE(store->transfers().empty()) << c.name;
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("jobs.json")))) << c.name;
    const QStringList aside = asideFiles(QStringLiteral("jobs.json"));
    // Stops the test here if the count is wrong, because the next line indexes the list.
    ASSERT_EQ(aside.size(), 1) << c.name;
    EXPECT_EQ(readAll(file(aside[0])), c.text) << c.name;
    ASSERT_EQ(reports.size(), 1u) << c.name;
    EXPECT_EQ(reports[0].tag, "phone.jobs.load");
    EXPECT_EQ(reports[0].message, c.message) << c.name;
  }
}

// uploadedBookIds may be missing, unlike aliases, and reads as an empty set without a report.
TEST_F(PhoneJobStoreTest, MissingBookIdsAreFineAndLeftoverTempFilesAreDeleted) {
  auto store = loaded();
  store->putJob(sharedJob(QStringLiteral("j1")));
  WireJson root = testing::parse(store->jobsFileText());
  root.erase("uploadedBookIds");
  writeAll(file(QStringLiteral("jobs.json")), QByteArray::fromStdString(sync::compactJson(root)));
  // Half-written files of the kind an interrupted write leaves behind, one of them in the
  // transfers folder, which the first load created.
  writeAll(file(QStringLiteral("jobs.json.tmp")), "{half");
  writeAll(file(QStringLiteral("identity-cache.json.tmp")), "{half");
  writeAll(file(QStringLiteral("transfers/t1.journal.json.tmp")), "{half");
  auto again = loaded();
  EXPECT_EQ(again->jobs().size(), 1u);
  EXPECT_TRUE(again->uploadedBookIds().empty());
  for (const char* name : {"jobs.json.tmp", "identity-cache.json.tmp", "transfers/t1.journal.json.tmp"}) {
    EXPECT_FALSE(QFileInfo::exists(file(QString::fromLatin1(name)))) << name;
  }
  EXPECT_TRUE(reports.empty());
}

// The two state files fail separately. A bad cache entry puts the whole cache file aside under its
// own tag, and j1 still loads from jobs.json.
TEST_F(PhoneJobStoreTest, AnUnreadableIdentityCacheLeavesTheJobsAlone) {
  auto store = loaded();
  store->putJob(sharedJob(QStringLiteral("j1")));
  test::await(store->flush());
  writeAll(file(QStringLiteral("identity-cache.json")), R"({"version":1,"entries":[{"bookId":"","fileKey":"k","src1":"s"}]})");
  auto again = loaded();
  EXPECT_EQ(again->jobs().size(), 1u);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].tag, "phone.identityCache.load");
  EXPECT_EQ(asideFiles(QStringLiteral("identity-cache.json")).size(), 1);
}

// The gate holds each write until the test lets it go, which fixes the order of events: five
// flushes have to end in three writes. A flush that arrives during a write cannot count on that
// write having its data, so it waits for the next one.
TEST_F(PhoneJobStoreTest, FlushesDuringAWriteShareOneMoreWrite) {
  QSemaphore gate;
  std::atomic<int> began{0};
  // Runs off the test's thread; otherwise acquire would block the very code that releases the
  // gate. Counting before blocking lets the test see that a write has begun.
  auto store = loaded([&](const QString& path, const QByteArray& data) {
    ++began;
    gate.acquire();
    storage::writeFileAtomically(path, data);
  });
  int done[5] = {};
  // Starts a flush and sets done[i] once it has ended. The task and the flag are parameters of the
  // inner coroutine and not captures, because the lambda object is gone after this statement while
  // the coroutine's own copies of its parameters live on.
  const auto track = [&](int i) {
    return [](QCoro::Task<void> t, int* flag) -> QCoro::Task<void> {
      co_await std::move(t);
      *flag = 1;
    }(store->flush(), &done[i]);
  };
  auto first = track(0);
  // The next three flushes must come while the first write is under way. Without this wait they
  // could arrive before it and share it.
  ASSERT_TRUE(test::waitUntil([&] { return began == 1; }));
  auto second = track(1);
  auto third = track(2);
  auto fourth = track(3);
  // One permit ends one write. The second then begins and blocks in its turn, with the three
  // waiting flushes behind it.
  gate.release();
  ASSERT_TRUE(test::waitUntil([&] { return done[0] == 1 && began == 2; }));
  EXPECT_EQ(done[1] + done[2] + done[3], 0);
  // This one came after the second write began: it needs a third.
  auto fifth = track(4);
  gate.release();
  ASSERT_TRUE(test::waitUntil([&] { return done[1] && done[2] && done[3]; }));
  // The second write had begun before the fifth flush came, so its end may not count for that one.
  // The third write is still held at the gate, which makes this check free of timing.
  EXPECT_EQ(done[4], 0);
  ASSERT_TRUE(test::waitUntil([&] { return began == 3; }));
  gate.release();
  ASSERT_TRUE(test::waitUntil([&] { return done[4] == 1; }));
  EXPECT_EQ(began, 3);
}

// A failed save must leave the cache marked as unsaved. The count of cache writes goes 1, 2, 2:
// failed, tried again, then nothing left to do.
TEST_F(PhoneJobStoreTest, AFailedCacheWriteIsTriedAgainByTheNextFlush) {
  bool failCache = true;
  std::atomic<int> cacheWrites{0};
  auto store = loaded([&](const QString& path, const QByteArray& data) {
    // Fails the cache alone and lets jobs.json through, so the single report below must come from
    // the cache.
    if (path.endsWith(QLatin1String("identity-cache.json"))) {
      ++cacheWrites;
      if (failCache) throw platform::FileSystemError(QStringLiteral("Cannot write"), path, platform::OsError::fromErrno(ENOSPC));
    }
    storage::writeFileAtomically(path, data);
  });
  store->putCached({QStringLiteral("b1"), QStringLiteral("k"), QStringLiteral("s"), QString(64, QLatin1Char('e'))});
  test::await(store->flush());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].tag, "phone.identityCache.save");
  // The report carries the store's own wording, not the "Cannot write" text of the error thrown
  // above.
  EXPECT_EQ(reports[0].message, "state file write failed");
  failCache = false;
  test::await(store->flush());
  EXPECT_EQ(cacheWrites, 2);
  EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("identity-cache.json"))));
  test::await(store->flush());
  EXPECT_EQ(cacheWrites, 2);  // unchanged since
}

TEST_F(PhoneJobStoreTest, ClientIdsAreUniquePerPhone) {
  auto store = loaded();
  store->putJob(sharedJob(QStringLiteral("j1"), QStringLiteral("c1")));
  try {
    store->putJob(sharedJob(QStringLiteral("j2"), QStringLiteral("c1")));
    FAIL() << "no error";
  } catch (const sync::WireArgumentError& e) {
    EXPECT_EQ(e.name(), "jobId");
    EXPECT_EQ(e.message(), "another job has this clientJobId for this phone");
  }
  // The refused put left nothing behind: j2 is not in the list.
  EXPECT_EQ(store->jobs().size(), 1u);
  store->putJob(sharedJob(QStringLiteral("j3"), QStringLiteral("c1"), QStringLiteral("phone-b")));
  EXPECT_EQ(store->jobByClient(QStringLiteral("phone-b"), QStringLiteral("c1"))->jobId, "j3");

  auto j4 = sharedJob(QStringLiteral("j4"), QStringLiteral("c4"));
  store->putJob(j4);
  // Joining follows the same rule as putting: c1 belongs to j1 on this phone, so j4 cannot take
  // it. Joining c5 twice is no error and adds it once.
  EXPECT_THROW(store->joinClient(j4, QStringLiteral("c1")), sync::WireArgumentError);
  store->joinClient(j4, QStringLiteral("c5"));
  store->joinClient(j4, QStringLiteral("c5"));
  EXPECT_EQ(j4->joinedClientJobIds(), std::vector<QString>{QStringLiteral("c5")});

  // A replaced job lets go of its old ids.
  auto replacement = sharedJob(QStringLiteral("j4"), QStringLiteral("c6"));
  store->putJob(replacement);
  EXPECT_EQ(store->jobByClient(QStringLiteral("phone-a"), QStringLiteral("c4")), nullptr);
  EXPECT_EQ(store->jobs().back(), replacement);
  store->removeJob(QStringLiteral("j1"));
  EXPECT_EQ(store->jobByClient(QStringLiteral("phone-a"), QStringLiteral("c1")), nullptr);
}

// The current transfer of a file is the one with the most restarts. At first t1 and t3 have 0 and
// t2 has 1, so t2 wins although t3 was put later.
TEST_F(PhoneJobStoreTest, TransferIndexesKeepUploadOrder) {
  auto store = loaded();
  store->putTransfer(transfer(QStringLiteral("t1"), QStringLiteral("j1")));
  store->putTransfer(transfer(QStringLiteral("t2"), QStringLiteral("j1"), 1));
  store->putTransfer(transfer(QStringLiteral("t3"), QStringLiteral("j1")));
  EXPECT_EQ(store->currentTransfer(QStringLiteral("j1"), QStringLiteral("f1"))->tid, "t2");
  auto again = transfer(QStringLiteral("t1"), QStringLiteral("j1"), 1);
  // Putting a known tid swaps the object but keeps its place: t1 stays first in the list. It now
  // has 1 restart, level with t2.
  store->putTransfer(again);
  auto tids = [&] {
    std::vector<QString> out;
    for (const auto& t : store->transfersForJob(QStringLiteral("j1"))) out.push_back(t->tid);
    return out;
  };
  EXPECT_EQ(tids(), (std::vector<QString>{"t1", "t2", "t3"}));
  EXPECT_EQ(store->transfer(QStringLiteral("t1")), again);
  // Ties go to the later one in the job's list.
  EXPECT_EQ(store->currentTransfer(QStringLiteral("j1"), QStringLiteral("f1"))->tid, "t2");
  store->removeTransfer(QStringLiteral("t2"));
  EXPECT_EQ(tids(), (std::vector<QString>{"t1", "t3"}));
  // t1 wins over the later t3 because 1 restart beats 0; place in the list matters only for ties.
  EXPECT_EQ(store->currentTransfer(QStringLiteral("j1"), QStringLiteral("f1"))->tid, "t1");

  EXPECT_EQ(store->uploadExpiresAtMs(QStringLiteral("none")), std::nullopt);
  // t1 still has 100 as its last chunk time, so the result follows t3's 5000. The 604'800'000 ms
  // added to it are seven days.
  store->transfer(QStringLiteral("t3"))->lastChunkAtMs = 5000;
  EXPECT_EQ(store->uploadExpiresAtMs(QStringLiteral("j1")), 5000 + 604'800'000);
}

// A file counts as held while its transfer is committed and its size and modification time match
// what was recorded. Each condition is broken alone below.
TEST_F(PhoneJobStoreTest, AHeldFileStopsBeingHeldWhenTouchedOrCut) {
  auto store = loaded();
  const QString path = store->committedFile(QStringLiteral("t1"));
  // 30 bytes, the size the transfer declares.
  writeAll(path, QByteArray(30, 'x'));
  auto t = transfer(QStringLiteral("t1"), QStringLiteral("j1"));
  store->putTransfer(t);
  EXPECT_THROW(store->setStoredFile(*t, dir.filePath(QStringLiteral("nothing"))), platform::FileSystemError);
  store->setStoredFile(*t, path);
  EXPECT_FALSE(store->isHeld(*t));  // still open
  t->state = WireTransferState::committed;
  EXPECT_TRUE(store->isHeld(*t));
  EXPECT_EQ(store->committedSource(t->declaredSha, 30), t);
  EXPECT_EQ(store->committedSource(t->declaredSha, 31), nullptr);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Moves the time five seconds on and leaves the size alone. Recording the file again takes over
  // the new time, which makes it held once more.
  ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(*t->storedMtimeMs + 5000), QFileDevice::FileModificationTime));
  file.close();
  EXPECT_FALSE(store->isHeld(*t));
  store->setStoredFile(*t, path);
  EXPECT_TRUE(store->isHeld(*t));
  ASSERT_TRUE(QFile::resize(path, 29));
  QFile again(path);
  ASSERT_TRUE(again.open(QIODevice::ReadWrite));
  // Cutting the file also changes its time, so the recorded time is put back afterwards. Only the
  // size, 29 instead of 30, then differs.
  ASSERT_TRUE(again.setFileTime(QDateTime::fromMSecsSinceEpoch(*t->storedMtimeMs), QFileDevice::FileModificationTime));
  again.close();
  EXPECT_FALSE(store->isHeld(*t));
}

TEST_F(PhoneJobStoreTest, JournalsUpdateOpenTransfersAndForeignOnesAreIgnored) {
  auto store = loaded();
  auto mine = transfer(QStringLiteral("t1"), QStringLiteral("j1"));
  auto theirs = transfer(QStringLiteral("t2"), QStringLiteral("j1"));
  store->putTransfer(mine);
  store->putTransfer(theirs);
  // Saves both transfers with no chunks received. What is marked after this reaches the disk
  // through the journal alone, so the reload below really tests the journal.
  test::await(store->flush());
  mine->markReceived(1);
  mine->lastChunkAtMs = 900;
  test::await(store->writeJournal(mine));
  auto other = transfer(QStringLiteral("t9"), QStringLiteral("j1"));
  other->markReceived(0);
  // Puts the journal of t9 under the file name of t2. The tid inside decides, not the name.
  writeAll(store->journalFile(QStringLiteral("t2")), QByteArray::fromStdString(sync::compactJson(other->journalJson())));

  auto again = loaded();
  EXPECT_EQ(again->transfer(QStringLiteral("t1"))->missing(), (std::vector<qint64>{0, 2}));
  EXPECT_EQ(again->transfer(QStringLiteral("t1"))->lastChunkAtMs, 900);
  EXPECT_EQ(again->transfer(QStringLiteral("t2"))->missing(), (std::vector<qint64>{0, 1, 2}));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].tag, "phone.jobs.journal");
  EXPECT_EQ(reports[0].message, "state file unreadable");
  // A refused journal stays where it is, unlike a broken jobs.json, which is moved aside.
  EXPECT_TRUE(QFileInfo::exists(again->journalFile(QStringLiteral("t2"))));
}

// The id becomes part of a path, so dots and slashes must be refused, and 65 characters are too
// long. The three path methods share one signature, which lets the loop call them through member
// pointers.
TEST_F(PhoneJobStoreTest, OnlyWireIdsNameTransferFiles) {
  auto store = makeStore();
  for (const QString& bad : {QStringLiteral("../jobs"), QStringLiteral(""), QStringLiteral("a.b"), QString(65, QLatin1Char('a'))}) {
    for (const auto& pathOf : {&PhoneJobStore::partFile, &PhoneJobStore::journalFile, &PhoneJobStore::committedFile}) {
      try {
        (store.get()->*pathOf)(bad);
        ADD_FAILURE() << bad.toStdString();
      } catch (const sync::WireArgumentError& e) {
        EXPECT_EQ(e.name(), "tid");
        EXPECT_EQ(e.message(), "not a wire id");
        // The refused id itself is kept out of the error.
        EXPECT_EQ(e.value(), "<redacted>");
      }
    }
  }
  EXPECT_TRUE(store->partFile(QStringLiteral("a-B_9")).endsWith(QLatin1String("/transfers/a-B_9.part")));
}

// 2'592'000'000 ms are thirty days. A job that ended at 1000 is kept one millisecond before the
// limit and listed exactly on it. The ready job is just as old but stays, because its insert is
// still pending.
TEST_F(PhoneJobStoreTest, RetentionCountsThirtyDaysFromTheEnd) {
  auto store = loaded();
  auto done = sharedJob(QStringLiteral("j1"), QStringLiteral("c1"));
  done->moveTo(PhoneJobState::cancelled, 1000);
  auto waiting = sharedJob(QStringLiteral("j2"), QStringLiteral("c2"));
  waiting->moveTo(PhoneJobState::ready, 1000);
  waiting->pendingInsert = true;  // cleared by the move; set again as an import would
  store->putJob(done);
  store->putJob(waiting);
  EXPECT_TRUE(store->jobsPastRetention(1000 + 2'592'000'000 - 1).empty());
  const auto past = store->jobsPastRetention(1000 + 2'592'000'000);
  ASSERT_EQ(past.size(), 1u);
  EXPECT_EQ(past[0], done);
}

}  // namespace
}  // namespace vn::phoneengine
