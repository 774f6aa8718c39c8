// The phone-side job records: which jobs are live, cancelling and re-queuing
// a book's jobs, and the peer stamp that never moves back.
#include <gtest/gtest.h>

#include "shared/core/db/database_provider.h"
#include "tests/shared/core/db/db_test_support.h"

namespace vn::db::test {
namespace {

// Writes job rows straight into desktop_jobs, runs the DAO's queries and changes over them, and
// reads the rows back to see what moved. SetUp gives a test its own in-memory database with the
// paired desktop 'd', whose id addJob puts in the jobs. Rows go in through run() as raw SQL, so a
// state or time can be chosen freely, and come out through job() and stamp(), not through the DAO
// under test. The last test uses a registry instead of this fixture.
class DesktopSyncDaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stored stamp starts at 2000, which gives the stamp test room for a lower, an equal and a
    // higher value.
    run(QStringLiteral("INSERT INTO paired_desktops(id, name, platform, fp_spki_sha256, pair_id, created_at, "
                       "last_peer_stamp_ms) VALUES('d', 'PC', 'windows', 'f', 'p', 0, 2000)"));
  }
  void run(const QString& sql, SqlArgs args = {}) { await(db->customStatement(sql, std::move(args))); }
  void addJob(const QString& id, const QString& bookId, const QString& state, qint64 createdAt = 0,
              const QString& errorCode = QStringLiteral("old")) {
    // updated_at is fixed at 0 and error_code defaults to "old", so a change that writes a time, a
    // code or a NULL shows up against what was stored.
    run(QStringLiteral("INSERT INTO desktop_jobs(id, desktop_id, book_id, kind, origin, state, error_code, "
                       "created_at, updated_at) VALUES(?, 'd', ?, 'transcribe', 'phone', ?, ?, ?, 0)"),
        sqlArgs(id, bookId, state, errorCode, createdAt));
  }
  DesktopJob job(const QString& id) {
    // value() throws when no row has this id, so a wrong id ends the test instead of comparing
    // against an empty job.
    return await(db->selectFirst(db->desktopJobs(), Query{Where{QStringLiteral("id = ?"), sqlArgs(id)}})).value();
  }
  qint64 stamp() { return await(db->selectFirst(db->pairedDesktops())).value().lastPeerStampMs; }

  // db must stay declared before dao: members are built in declaration order, and dao is obtained
  // from db.
  std::unique_ptr<AppDatabase> db = memoryDatabase();
  DesktopSyncDao dao = db->desktopSyncDao();
};

TEST_F(DesktopSyncDaoTest, LiveMeansNoneOfTheFourEndStates) {
  struct Case {
    const char* state;
    bool live;
  };
  const Case cases[] = {{"pending_match", true}, {"queued", true},    {"waiting_for_audio", true}, {"done", false},
                        {"failed", false},       {"cancelled", false}, {"stale", false}};
  int i = 0;
  for (const Case& c : cases) {
    // A book of its own for each state, so a live job from an earlier case cannot answer for a
    // later one.
    const QString book = QStringLiteral("b%1").arg(i++);
    addJob(QStringLiteral("j-") + book, book, QString::fromLatin1(c.state));
    EXPECT_EQ(await(dao.hasLiveJobForBook(book)), c.live) << c.state;
  }
  EXPECT_FALSE(await(dao.hasLiveJobForBook(QStringLiteral("nobody"))));
}

TEST_F(DesktopSyncDaoTest, TheLiveJobIsTheLatestCreated) {
  // Two conditions meet here: "newest-done" has the highest created_at, 300, but has ended, so the
  // choice is between 100 and 200 and "new" wins.
  addJob(QStringLiteral("old"), QStringLiteral("b"), QStringLiteral("queued"), 100);
  addJob(QStringLiteral("new"), QStringLiteral("b"), QStringLiteral("pending_match"), 200);
  addJob(QStringLiteral("newest-done"), QStringLiteral("b"), QStringLiteral("done"), 300);
  EXPECT_EQ(await(dao.liveJobForBook(QStringLiteral("b")))->id, QStringLiteral("new"));
}

TEST_F(DesktopSyncDaoTest, CancelTouchesOnlyLiveJobsOfTheBook) {
  addJob(QStringLiteral("live"), QStringLiteral("b"), QStringLiteral("pending_match"));
  addJob(QStringLiteral("done"), QStringLiteral("b"), QStringLiteral("done"));
  addJob(QStringLiteral("other"), QStringLiteral("c"), QStringLiteral("queued"));
  EXPECT_TRUE(await(dao.hasLiveJobForBook(QStringLiteral("b"))));

  // The count is 1 because "done" has already ended and "other" belongs to book c.
  EXPECT_EQ(await(dao.cancelLiveJobsForBook(QStringLiteral("b"), QStringLiteral("book_deleted"))), 1);
  EXPECT_FALSE(await(dao.hasLiveJobForBook(QStringLiteral("b"))));
  EXPECT_EQ(job(QStringLiteral("live")).state, QStringLiteral("cancelled"));
  EXPECT_EQ(job(QStringLiteral("live")).errorCode, QStringLiteral("book_deleted"));
  // addJob stored 0, so a positive time can only come from the cancel.
  EXPECT_GT(job(QStringLiteral("live")).updatedAt.toSecsSinceEpoch(), 0);
  EXPECT_EQ(job(QStringLiteral("done")).state, QStringLiteral("done"));
  EXPECT_EQ(job(QStringLiteral("other")).state, QStringLiteral("queued"));
}

TEST_F(DesktopSyncDaoTest, CancelWithoutACodeStoresNull) {
  addJob(QStringLiteral("live"), QStringLiteral("b"), QStringLiteral("queued"));
  // A missing code overwrites the stored "old" with NULL; it does not mean that the earlier code
  // is kept.
  EXPECT_EQ(await(dao.cancelLiveJobsForBook(QStringLiteral("b"), std::nullopt)), 1);
  EXPECT_EQ(job(QStringLiteral("live")).errorCode, std::nullopt);
  EXPECT_EQ(await(dao.cancelLiveJobsForBook(QStringLiteral("missing"), std::nullopt)), 0);
}

TEST_F(DesktopSyncDaoTest, TransitionMovesOnlyTheNamedStates) {
  addJob(QStringLiteral("waiting"), QStringLiteral("b"), QStringLiteral("waiting_for_audio"));
  addJob(QStringLiteral("queued"), QStringLiteral("b"), QStringLiteral("queued"));
  addJob(QStringLiteral("elsewhere"), QStringLiteral("c"), QStringLiteral("waiting_for_audio"));
  // Both the book and the state must match: "queued" fails on the state and "elsewhere" on the
  // book. With no target named, the job goes to pending_match.
  EXPECT_EQ(await(dao.transitionJobsForBook(QStringLiteral("b"), {QStringLiteral("waiting_for_audio")})), 1);
  EXPECT_EQ(job(QStringLiteral("waiting")).state, QStringLiteral("pending_match"));
  EXPECT_EQ(job(QStringLiteral("queued")).state, QStringLiteral("queued"));
  EXPECT_EQ(job(QStringLiteral("elsewhere")).state, QStringLiteral("waiting_for_audio"));
  // An empty list of states matches no job, although b still has two live ones.
  EXPECT_EQ(await(dao.transitionJobsForBook(QStringLiteral("b"), {})), 0);
}

TEST_F(DesktopSyncDaoTest, ThePeerStampNeverMovesBack) {
  // The update needs a strictly higher stamp. From 2000, both 1000 and 2000 change no row, and
  // 3000 changes one.
  EXPECT_EQ(await(dao.setLastPeerStampMs(QStringLiteral("d"), 1000)), 0);
  EXPECT_EQ(stamp(), 2000);
  EXPECT_EQ(await(dao.setLastPeerStampMs(QStringLiteral("d"), 2000)), 0);
  EXPECT_EQ(await(dao.setLastPeerStampMs(QStringLiteral("d"), 3000)), 1);
  EXPECT_EQ(stamp(), 3000);
}

TEST(DesktopSyncDaoProvider, HoldsADaoOverTheProvidedDatabase) {
  // Overriding the database provider is enough to put the DAO on an in-memory database, since the
  // DAO provider is read from the same registry.
  services::Registry registry({databaseProvider.overrideWith([](services::Ref& ref) {
    return ownDatabase(ref, std::shared_ptr<AppDatabase>(memoryDatabase()));
  })});
  const auto dao = registry.read(desktopSyncDaoProvider);
  // A second read gives the same DAO object, not a new one over the same database.
  EXPECT_EQ(dao, registry.read(desktopSyncDaoProvider));
  EXPECT_FALSE(await(dao->hasLiveJobForBook(QStringLiteral("b"))));
}

}  // namespace
}  // namespace vn::db::test
