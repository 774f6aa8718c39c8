// NotificationLogDao: logging, the watched list and unread count, taps,
// delete with undo, and clear.
#include "shared/core/db/daos/notification_log_dao.h"
#include "tests/shared/core/db/activity_test_support.h"

namespace vn::db {
namespace {

using test::ActivityFixture;
using test::await;
using test::waitForWatch;

// Drives the notification log through its DAO: entries are written, marked as tapped, deleted,
// restored and cleared, while watches on the unread count and the recent list follow along. The
// database and the clock come from the fixture base, and the DAO shares that clock, so fired times
// are exact and move when a test advances it. Counts returned by the changing calls are the
// numbers of rows changed, so repeating a call gives 0. Watched values arrive later than the
// change, which is why they are checked through waitForWatch.
class NotificationLog : public ActivityFixture {
 protected:
  NotificationLogDao logDao{*db, clock};

  // Channel and rule are fixed; the payload is what tells the tests' entries apart.
  qint64 logWithPayload(const std::optional<QString>& payload) {
    NotificationTexts texts;
    texts.payload = payload;
    return await(logDao.log(QStringLiteral("engagement"), QStringLiteral("book_completed"), texts));
  }
  std::optional<NotificationLogData> row(qint64 id) {
    Query query{Where{QStringLiteral("\"id\" = ?"), sqlArgs(id)}};
    return await(db->selectFirst(db->notificationLog(), query));
  }
};

TEST_F(NotificationLog, LogStoresWhatWasShownUntapped) {
  NotificationTexts texts{QStringLiteral("Well done"), QStringLiteral("You finished a book"), QStringLiteral("en-GB"),
                          QStringLiteral("book:b1")};
  const qint64 id = await(logDao.log(QStringLiteral("engagement"), QStringLiteral("book_completed"), texts));
  const auto stored = row(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->channel, QStringLiteral("engagement"));
  EXPECT_EQ(stored->ruleCode, QStringLiteral("book_completed"));
  EXPECT_EQ(stored->firedAt, fixedNow());
  EXPECT_EQ(stored->sentTitle, QStringLiteral("Well done"));
  EXPECT_EQ(stored->sentBody, QStringLiteral("You finished a book"));
  EXPECT_EQ(stored->sentLocale, QStringLiteral("en-GB"));
  EXPECT_EQ(stored->payload, QStringLiteral("book:b1"));
  EXPECT_FALSE(stored->tapped);
}

TEST_F(NotificationLog, AnEntryWithoutPayloadIsUnread) {
  auto unread = logDao.watchUnreadCount();
  // Waiting for the first 0 before logging makes sure that the 1 seen later is a change that
  // reached an already running watch.
  ASSERT_TRUE(waitForWatch(unread, [](qint64 n) { return n == 0; }));
  const qint64 id = logWithPayload(std::nullopt);
  EXPECT_EQ(row(id)->payload, std::nullopt);
  EXPECT_TRUE(waitForWatch(unread, [](qint64 n) { return n == 1; }));
}

TEST_F(NotificationLog, TapsByPayloadChangeOnlyUntappedRows) {
  auto unread = logDao.watchUnreadCount();
  const qint64 a = logWithPayload(QStringLiteral("streak"));
  logWithPayload(QStringLiteral("streak"));
  logWithPayload(QStringLiteral("streak"));
  logWithPayload(QStringLiteral("other"));
  EXPECT_EQ(await(logDao.markTapped(a)), 1);
  // Three rows carry "streak", and one was tapped by id just before, so two are left to change.
  // The second call finds none, and "other" remains as the single unread entry.
  EXPECT_EQ(await(logDao.markTappedByPayload(QStringLiteral("streak"))), 2);
  EXPECT_EQ(await(logDao.markTappedByPayload(QStringLiteral("streak"))), 0);
  EXPECT_TRUE(waitForWatch(unread, [](qint64 n) { return n == 1; }));
  EXPECT_EQ(await(logDao.markTapped(9999)), 0);
  EXPECT_EQ(await(logDao.markAllRead()), 1);
  EXPECT_EQ(await(logDao.markAllRead()), 0);
  EXPECT_TRUE(waitForWatch(unread, [](qint64 n) { return n == 0; }));
}

TEST_F(NotificationLog, RestoreUndoesADeleteWithTheSameRow) {
  const qint64 first = logWithPayload(QStringLiteral("a"));
  // Gives the two entries different fired times, so a restore that stamped the current time on the
  // first would be noticed.
  clock->advance(std::chrono::seconds(30));
  const qint64 second = logWithPayload(QStringLiteral("b"));
  await(logDao.markTapped(first));
  // Copies must be taken before the deletes, as restore has nothing but the record to rebuild the
  // row from. One is tapped and one is not, so the flag has to come back both ways.
  const NotificationLogData tapped = *row(first);
  const NotificationLogData untapped = *row(second);
  EXPECT_EQ(await(logDao.deleteById(first)), 1);
  EXPECT_EQ(await(logDao.deleteById(second)), 1);
  EXPECT_EQ(await(logDao.deleteById(second)), 0);
  EXPECT_EQ(await(logDao.restore(tapped)), first);
  EXPECT_EQ(await(logDao.restore(untapped)), second);
  EXPECT_EQ(row(first), tapped);
  EXPECT_EQ(row(second), untapped);
  // Restoring over an existing row replaces it.
  NotificationLogData edited = untapped;
  edited.sentTitle = QStringLiteral("edited");
  await(logDao.restore(edited));
  EXPECT_EQ(row(second), edited);
  // A new entry gets an id above the restored ones, so it cannot take over an id that an undo
  // brought back.
  EXPECT_GT(logWithPayload(QStringLiteral("c")), second);
}

TEST_F(NotificationLog, RecentListHoldsTheLatestFiredUpToTheLimit) {
  std::vector<qint64> ids;
  for (int i = 0; i < 150; ++i) {
    ids.push_back(logWithPayload(QString::number(i)));
    // One second between entries makes the fired times distinct, which the strict ordering check
    // further down needs.
    clock->advance(std::chrono::seconds(1));
  }
  // One row restored with an old time: sorted by fired_at, not by id.
  const NotificationLogData newest = *row(ids.back());
  NotificationLogData old = newest;
  // This row has the highest id and the oldest time: sorting by id would put it first, sorting by
  // time leaves it out of the 100.
  old.id = 10'000;
  old.firedAt = fixedNow().addDays(-1);
  await(logDao.restore(old));
  auto recent = logDao.watchRecent(100);
  ASSERT_TRUE(waitForWatch(recent, [](const std::vector<NotificationLogData>& rows) { return rows.size() == 100; }));
  const auto& rows = *recent->latest();
  EXPECT_EQ(rows.front().id, ids.back());
  // The latest 100 of 150 run from ids[149] down to ids[50].
  EXPECT_EQ(rows.back().id, ids[50]);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i - 1].firedAt, rows[i].firedAt);
  // The list follows changes.
  await(logDao.deleteById(ids.back()));
  // With the newest gone the window moves by one, from ids[148] to ids[49], so the list is filled
  // up again to 100 and not merely shortened.
  EXPECT_TRUE(waitForWatch(recent, [&](const std::vector<NotificationLogData>& now) {
    return now.size() == 100 && now.front().id == ids[148] && now.back().id == ids[49];
  }));
}

TEST_F(NotificationLog, ClearAllEmptiesTheLog) {
  // Both watches start before the log has rows, so they must follow the inserts and then the
  // clearing.
  auto unread = logDao.watchUnreadCount();
  auto recent = logDao.watchRecent(100);
  logWithPayload(QStringLiteral("a"));
  logWithPayload(QStringLiteral("b"));
  ASSERT_TRUE(waitForWatch(unread, [](qint64 n) { return n == 2; }));
  EXPECT_EQ(await(logDao.clearAll()), 2);
  EXPECT_TRUE(waitForWatch(unread, [](qint64 n) { return n == 0; }));
  EXPECT_TRUE(waitForWatch(recent, [](const std::vector<NotificationLogData>& rows) { return rows.empty(); }));
  EXPECT_EQ(await(logDao.clearAll()), 0);
}

}  // namespace
}  // namespace vn::db
