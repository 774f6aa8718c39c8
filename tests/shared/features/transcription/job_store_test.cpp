// The job records and what the queue keeps in the preference store: job
// copies, scopes, pins, the native start guard and the recovery ledger.
#include "shared/features/transcription/job_state.h"
#include "shared/features/transcription/job_store.h"

#include "shared/core/prefs/preference_store.h"
#include "tests/support/await_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <new>

namespace vn::transcription {
namespace {

using test::await;
using whisper::EngineModel;

// Checks the job records in memory, then the JobStore, which keeps scopes, pins, guards and the
// recovery ledger as JSON text under separate preference keys, with book ids as members. The
// records are values: copyWith, withScope, put and remove hand back a new one, and the result has
// to be assigned. The store's writes are tasks, so a test awaits each one before it reads back.
// Guard and ledger are linked: arming a start lets the book's next crash be counted, and a cancel
// clears both.
const QString kA = "11111111-1111-4111-8111-111111111111";
const QString kB = "22222222-2222-4222-8222-222222222222";

TEST(JobStateTest, CopiesClearMessageAndErrorUnlessGivenAndNeverKeepTheTestFirstRequest) {
  JobState job;
  job.bookId = kA;
  job.message = "hello";
  job.error = "boom";
  job.speedTestFirst = true;
  job.chapterIdxs = ChapterScope{1, 2};
  job.startedAt = QDateTime::fromMSecsSinceEpoch(1000);

  // Leaving message or error out of copyWith clears it, while an omitted scope or start time is
  // kept. A caller that wants to keep the two has to pass the old values, as is done for the next
  // copy.
  const JobState plain = job.copyWith({.progress = 0.5});
  EXPECT_EQ(plain.message, std::nullopt);
  EXPECT_EQ(plain.error, std::nullopt);
  EXPECT_FALSE(plain.speedTestFirst);
  EXPECT_EQ(plain.chapterIdxs, (ChapterScope{1, 2}));
  EXPECT_EQ(plain.startedAt, job.startedAt);
  EXPECT_DOUBLE_EQ(plain.progress, 0.5);

  const JobState kept = job.copyWith({.message = job.message, .error = job.error});
  EXPECT_EQ(kept.message, std::optional<QString>("hello"));
  EXPECT_EQ(kept.error, std::optional<QString>("boom"));

  // None is a real value here and sets the scope to the whole book, which a copyWith that omits
  // the scope does not do.
  const JobState scoped = job.withScope(std::nullopt);
  EXPECT_TRUE(scoped.speedTestFirst) << "a copy with another scope keeps every other field";
  EXPECT_EQ(scoped.chapterIdxs, std::nullopt);
}

TEST(JobStateTest, TheStateKeepsEachBooksPlaceAndListsTheActiveJobs) {
  JobState a;
  a.bookId = kA;
  JobState b;
  b.bookId = kB;
  b.waitingForModel = true;
  auto state = TranscribeJobsState{}.put(a).put(b);
  a.running = true;
  // The same book id replaces the entry in place, so the first book stays first and the count
  // stays 2.
  state = state.put(a);
  ASSERT_EQ(state.jobs().size(), 2u);
  EXPECT_EQ(state.jobs()[0].bookId, kA);
  // The second job is not running; waiting for its model is enough to be active.
  EXPECT_EQ(state.active().size(), 2u);
  state = state.remove(kA);
  ASSERT_EQ(state.active().size(), 1u);
  EXPECT_EQ(state.active()[0].bookId, kB);
}

class JobStoreTest : public ::testing::Test {
 protected:
  // Declared before store_, whose initializer uses it. Each test gets its own store in memory.
  std::shared_ptr<prefs::PreferenceStore> prefs_ = prefs::PreferenceStore::inMemory();
  JobStore store_{prefs_};
  // Reads the raw text, so that the stored form is checked and not only the round trip.
  std::optional<QString> text(const char* key) { return prefs_->getString(QString::fromLatin1(key)); }
};

TEST_F(JobStoreTest, ScopesAreStoredAscendingAndWrongShapesReadAsEmpty) {
  await(store_.persistScope(kA, ChapterScope{3, 1}));
  EXPECT_EQ(text(job_key::kScope), std::optional<QString>(QString("{\"%1\":[1,3]}").arg(kA)));
  EXPECT_EQ(store_.persistedScope(kA), (ChapterScope{1, 3}));
  EXPECT_EQ(store_.persistedScope(kB), std::nullopt) << "no entry: the whole book";
  await(store_.persistScope(kA, std::nullopt));
  EXPECT_EQ(store_.persistedScope(kA), std::nullopt);

  struct Case {
    const char* stored;
    std::map<QString, std::vector<int>> read;
  };
  // Wrong parts are dropped one by one: of [1,"x",2.5,4] the whole numbers 1 and 4 remain, and a
  // book whose value is no list loses only its own entry. Text that is not a JSON object reads as
  // no scopes at all.
  const std::vector<Case> cases{
      {"{\"a\":[1,\"x\",2.5,4]}", {{"a", {1, 4}}}},
      {"{\"a\":5,\"b\":[2]}", {{"b", {2}}}},
      {"[1,2]", {}},
      {"not json", {}},
  };
  for (const Case& c : cases) {
    await(prefs_->setString(job_key::kScope, c.stored));
    EXPECT_EQ(store_.readScopes(), c.read) << c.stored;
  }
}

TEST_F(JobStoreTest, PinsFollowTheModelAndLeaveAValueOfAnotherShapeAlone) {
  await(store_.pin(kA, EngineModel::turbo));
  EXPECT_EQ(store_.pinned(kA), EngineModel::turbo);
  EXPECT_EQ(text(job_key::kEngines), std::optional<QString>(QString("{\"%1\":\"turbo\"}").arg(kA)));
  await(store_.unpin(kA));
  EXPECT_EQ(store_.pinned(kA), std::nullopt);
  await(prefs_->setString(job_key::kEngines, "[1]"));
  // The stored value is an array, so there is nowhere to put a book id. The pin is dropped without
  // an error, and the value stays as it was.
  await(store_.pin(kA, EngineModel::tiny));
  EXPECT_EQ(text(job_key::kEngines), std::optional<QString>("[1]"));
  EXPECT_EQ(store_.pinned(kA), std::nullopt);
}

TEST_F(JobStoreTest, TheGuardKeyGoesWithItsLastEntryAndAWrongKindHidesEveryGuard) {
  await(store_.armNativeStartGuard(kA, EngineModel::base));
  await(store_.armNativeStartGuard(kB, EngineModel::large));
  EXPECT_EQ(store_.nativeStartGuards(), (std::map<QString, QString>{{kA, "base"}, {kB, "large"}}));
  // The result tells whether there was a guard to clear, so the second call for the same book
  // gives false.
  EXPECT_TRUE(await(store_.clearNativeStartGuard(kA, guard_reason::kFinished)));
  EXPECT_FALSE(await(store_.clearNativeStartGuard(kA, guard_reason::kFinished)));
  EXPECT_TRUE(await(store_.clearNativeStartGuard(kB, guard_reason::kPaused)));
  EXPECT_FALSE(prefs_->containsKey(job_key::kNativeStartGuard));

  // One number among the members makes the whole map read as empty, even the valid guard. Scopes,
  // by contrast, lose only the wrong entry.
  await(prefs_->setString(job_key::kNativeStartGuard, QString("{\"%1\":\"base\",\"%2\":7}").arg(kA, kB)));
  EXPECT_TRUE(store_.nativeStartGuards().empty());
  // Null is accepted: the book still counts as guarded, but with an empty model name.
  await(prefs_->setString(job_key::kNativeStartGuard, QString("{\"%1\":null}").arg(kA)));
  EXPECT_EQ(store_.nativeStartGuards(), (std::map<QString, QString>{{kA, ""}}));
}

TEST(NativeGuardRecoveryLedgerTest, CountsReadOnlyPositiveIntegers) {
  struct Case {
    const char* member;
    qint64 count;
    bool counted;
  };
  // A count that is negative, fractional or text becomes 0 without losing the entry. The flag is
  // set only by a JSON true, so the number 1 reads as false.
  const std::vector<Case> cases{
      {"{\"n\":2,\"c\":true}", 2, true}, {"{\"n\":0,\"c\":true}", 0, true}, {"{\"n\":-3}", 0, false},
      {"{\"n\":1.5,\"c\":1}", 0, false}, {"{\"n\":\"4\",\"c\":false}", 0, false},
  };
  for (const Case& c : cases) {
    // The second member, "x":5, is no object and has to be skipped, which is why one entry is
    // expected.
    const auto ledger = NativeGuardRecoveryLedger::decode(QString("{\"b\":%1,\"x\":5}").arg(c.member));
    ASSERT_EQ(ledger.entries().size(), 1u) << c.member;
    EXPECT_EQ(ledger.entries()[0].second.count, c.count) << c.member;
    EXPECT_EQ(ledger.entries()[0].second.counted, c.counted) << c.member;
  }
  EXPECT_TRUE(NativeGuardRecoveryLedger::decode(QString("[1]")).empty());
  EXPECT_TRUE(NativeGuardRecoveryLedger::decode(std::nullopt).empty());
}

TEST_F(JobStoreTest, ACrashIsCountedOnceUntilTheBookIsArmedAgain) {
  // The callback reports a change only if the crash was counted. It writes to a local by
  // reference, so the task has to be awaited before the lambda returns.
  auto recover = [&] {
    std::optional<qint64> count;
    await(store_.updateNativeGuardLedger([&](NativeGuardRecoveryLedger& l) {
      count = l.recovered(kA);
      return count.has_value();
    }));
    return count;
  };
  EXPECT_EQ(recover(), 1);
  EXPECT_EQ(recover(), std::nullopt) << "a second start-up without a resume counts nothing";
  // n holds the crashes counted so far, and c says that the latest one is already in that number.
  EXPECT_EQ(text(job_key::kNativeGuardRecoveries), std::optional<QString>(QString("{\"%1\":{\"n\":1,\"c\":true}}").arg(kA)));
  // Arming clears c and keeps n, so the next recovery goes from 1 to 2.
  await(store_.armNativeStartGuard(kA, EngineModel::base));
  EXPECT_EQ(recover(), 2) << "a resume armed the start again, so the next crash counts";

  await(store_.clearNativeStartGuard(kA, guard_reason::kPaused));
  EXPECT_TRUE(prefs_->containsKey(job_key::kNativeGuardRecoveries)) << "a pause keeps the ledger entry";
  await(store_.armNativeStartGuard(kA, EngineModel::base));
  await(store_.clearNativeStartGuard(kA, guard_reason::kCancelled));
  EXPECT_FALSE(prefs_->containsKey(job_key::kNativeGuardRecoveries)) << "a cancel removes it, and the empty key";
}

// The queue that owns a store may end (the app quits) while a guard write
// waits on the preference file. The write's next step still lands and reads
// nothing of the gone store: its room is wiped after its end, as a reused
// allocation would leave it.
TEST(JobStoreEndTest, AGuardWriteThatOutlivesItsStoreFinishesBothSteps) {
  // Starts as already counted, so that a flag of false afterwards can only come from the arming.
  const QString ledger = QString("{\"%1\":{\"n\":1,\"c\":true}}").arg(kA);
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>(JobStore&)> write;
    std::function<void(const prefs::PreferenceStore&)> check;
  };
  const std::vector<Case> cases{
      {"arm",
       [](JobStore& s) { return s.armNativeStartGuard(kA, EngineModel::base); },
       [](const prefs::PreferenceStore& p) {
         const auto read = NativeGuardRecoveryLedger::decode(p.getString(job_key::kNativeGuardRecoveries));
         ASSERT_EQ(read.entries().size(), 1u);
         EXPECT_FALSE(read.entries()[0].second.counted) << "the arming reached the ledger";
       }},
      {"cancel",
       [](JobStore& s) -> QCoro::Task<void> { co_await s.clearNativeStartGuard(kA, guard_reason::kCancelled); },
       [](const prefs::PreferenceStore& p) {
         // The cancel removes the ledger entry first and the guard second, so a missing guard key
         // shows that the later step ran too.
         EXPECT_FALSE(p.containsKey(job_key::kNativeGuardRecoveries));
         EXPECT_FALSE(p.containsKey(job_key::kNativeStartGuard)) << "the guard went after the ledger entry";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    // The preferences are held by a shared pointer here and outlive the store; only the store goes
    // away early.
    const auto prefs = prefs::PreferenceStore::openFile(dir.filePath("prefs.json"));
    await(prefs->setString(job_key::kNativeGuardRecoveries, ledger));
    await(prefs->setString(job_key::kNativeStartGuard, QString("{\"%1\":\"base\"}").arg(kA)));

    // Raw room with the right size and alignment, so that the store can be ended while its memory
    // stays readable and writable.
    alignas(JobStore) std::byte room[sizeof(JobStore)];
    auto* store = new (room) JobStore(prefs);
    // A QCoro task starts at once and runs to its first suspension, so the write is under way
    // before the store ends.
    QCoro::Task<void> writing = c.write(*store);
    // An object made by placement new needs its destructor called by hand; the room itself is a
    // local array.
    store->~JobStore();
    // Without this, a late read of a member could still find the old bytes and pass unnoticed.
    std::memset(room, 0, sizeof room);
    await(std::move(writing));
    c.check(*prefs);
  }
}

}  // namespace
}  // namespace vn::transcription
