// The notification log over a real SQLite library database, and in memory: the
// list limit against the unread count, legacy titles, read marks, remove and
// restore, store failures as stream errors, and the demo inbox.
#include "desktop/services/notifications/notification_log_repository.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/notification_log_dao.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::notifications {
namespace {

using vn::test::await;

// Runs the notification log repository over an in-memory SQLite library and, in the last test, its
// mock counterpart. A test changes the log through the repository, or writes rows below it through
// the DAO, and watches the entry list and the unread count follow. The SQL streams catch up some
// time after a change, so the tests poll them with waitUntil, while the mock shows a change as
// soon as the call has been awaited.
struct SqlLogFixture : ::testing::Test {
  // The DAO is built on the database and the repository on the DAO, so these members have to stay
  // in this order.
  std::shared_ptr<db::AppDatabase> database = vn::test::openMemoryLibrary();
  std::shared_ptr<db::NotificationLogDao> dao = std::make_shared<db::NotificationLogDao>(*database);
  SqlNotificationLogRepository repository{dao};

  // Follows a stream and gives its latest value once the first has come.
  template <class T>
  struct Follow {
    std::shared_ptr<services::ValueStream<T>> stream;
    // Waits only for the first value or error, not for a later change. Tests that expect a change
    // call it again inside waitUntil.
    const services::AsyncValue<T>& now() {
      EXPECT_TRUE(test::waitUntil([this] { return !stream->latest().isLoading(); }));
      return stream->latest();
    }
  };
  Follow<LogEntries> list() { return {repository.watch()}; }
  Follow<qint64> unread() { return {repository.watchUnreadCount()}; }

  // The texts follow from the id: 7 gives "Book 7" with the payload "book::7".
  NotificationLogEntry entry(qint64 id, const QDateTime& at, bool read = false) {
    return {id, "library", "book_added", at, "Added to your library", QString("Book %1").arg(id),
            QString("book::%1").arg(id), read, "en"};
  }
};

TEST_F(SqlLogFixture, ListsTheNewestHundredWhileTheUnreadCountCoversEveryRow) {
  auto entries = list();
  auto count = unread();
  EXPECT_TRUE(entries.now().value->empty());
  EXPECT_EQ(*count.now().value, 0);

  const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
  // Uses restore and not add, because restore keeps the given id and time. Entry i is fired i
  // minutes after the start, so a higher id is a newer entry.
  for (int i = 1; i <= 150; ++i) await(repository.restore(entry(i, start.addSecs(60 * i))));
  // The list and the count are separate streams and may update at different moments, so both have
  // to arrive.
  ASSERT_TRUE(test::waitUntil([&] { return entries.now().value->size() == 100 && *count.now().value == 150; }));
  const LogEntries& shown = *entries.now().value;
  EXPECT_EQ(shown.front().id, 150);
  // A hundred entries counted down from 150 end at 51; the fifty older ones appear only in the
  // unread count.
  EXPECT_EQ(shown.back().id, 51);
  EXPECT_EQ(shown.front().firedAt, start.addSecs(60 * 150));
}

TEST_F(SqlLogFixture, AddWritesEnglishAndRowsWithoutTextsReadWithLegacyTitles) {
  const qint64 added = await(repository.add("library", "books_added", "Added to your library", "Added 2 books", std::nullopt));
  // Goes below the repository to write rows that have a type and a rule code but no texts. Their
  // titles are filled in when they are read, and an unknown kind falls back to "Notification".
  await(dao->log("streak", "streak_at_risk"));
  await(dao->log("unplayed_import", "unplayed_emma"));
  await(dao->log("mystery", "something_new"));
  auto entries = list();
  ASSERT_TRUE(test::waitUntil([&] { return entries.now().value->size() == 4; }));
  // Keyed by rule code, so the checks don't depend on the order of rows written so close together.
  std::map<QString, NotificationLogEntry> byRule;
  for (const auto& e : *entries.now().value) byRule[e.ruleCode] = e;
  EXPECT_EQ(byRule["books_added"].id, added);
  EXPECT_EQ(byRule["books_added"].locale, "en");
  EXPECT_EQ(byRule["books_added"].payload, std::nullopt);
  EXPECT_EQ(byRule["streak_at_risk"].title, "Your streak is rooting for you");
  EXPECT_EQ(byRule["streak_at_risk"].body, "");
  EXPECT_EQ(byRule["unplayed_emma"].title, "Still here for you");
  EXPECT_EQ(byRule["something_new"].title, "Notification");
  EXPECT_EQ(byRule["books_added"].firedAt.timeSpec(), Qt::LocalTime);
}

TEST_F(SqlLogFixture, ReadMarksRemoveAndRestore) {
  const QDateTime at(QDate(2026, 2, 3), QTime(10, 15));
  await(repository.restore(entry(1, at)));
  await(repository.restore(entry(2, at.addSecs(60))));
  NotificationLogEntry sameTarget = entry(3, at.addSecs(120));
  // Entries 1 and 3 now share a payload, so one call has to mark both, and the count goes from
  // three to one.
  sameTarget.payload = "book::1";
  await(repository.restore(sameTarget));
  auto count = unread();
  ASSERT_EQ(*count.now().value, 3);

  await(repository.markReadByPayload("book::1"));
  ASSERT_TRUE(test::waitUntil([&] { return *count.now().value == 1; })) << "both entries of the payload";
  await(repository.markReadByPayload("book::1"));  // only read entries carry it now
  await(repository.markRead(2));
  ASSERT_TRUE(test::waitUntil([&] { return *count.now().value == 0; }));

  auto entries = list();
  // Newest first, the list is 3, 2, 1, so this is entry 2, already read. It is copied before the
  // removal, since the restore needs all of its fields.
  const NotificationLogEntry removed = entries.now().value->at(1);
  await(repository.remove(removed.id));
  ASSERT_TRUE(test::waitUntil([&] { return entries.now().value->size() == 2; }));
  await(repository.restore(removed));
  ASSERT_TRUE(test::waitUntil([&] { return entries.now().value->size() == 3; }));
  EXPECT_EQ(entries.now().value->at(1), removed) << "same id, time, texts and read state, in the same place";

  // Everything is read by now; a fresh unread entry gives markAllRead something to change.
  await(repository.add("library", "book_added", "Added to your library", "Emma", "book::e"));
  ASSERT_TRUE(test::waitUntil([&] { return *count.now().value == 1; }));
  await(repository.markAllRead());
  ASSERT_TRUE(test::waitUntil([&] { return *count.now().value == 0; }));
  await(repository.clear());
  ASSERT_TRUE(test::waitUntil([&] { return entries.now().value->empty(); }));
}

TEST_F(SqlLogFixture, AStoreFailureReachesTheStreamsAsAnError) {
  // The table is dropped before the streams are opened, so the error is the first thing they
  // deliver. A write reports the same failure by throwing from the awaited call.
  await(database->customStatement(QStringLiteral("DROP TABLE notification_log")));
  auto entries = list();
  auto count = unread();
  EXPECT_TRUE(entries.now().hasError());
  EXPECT_TRUE(count.now().hasError());
  EXPECT_THROW(await(repository.add("library", "book_added", "t", "b", std::nullopt)), std::exception);
}

TEST(MockNotificationLogTest, TheDemoInboxAndItsChanges) {
  // A fixed time makes the sample repeatable: its entries are dated from it, the newest at 9:12
  // the same day and the oldest twelve days earlier.
  const QDateTime now(QDate(2026, 6, 10), QTime(12, 0));
  MockNotificationLogRepository log(MockNotificationLogRepository::demoSample(now));
  auto entries = log.watch();
  auto count = log.watchUnreadCount();
  ASSERT_EQ(entries->latest().value->size(), 7u);
  EXPECT_EQ(*count->latest().value, 2);
  const LogEntries& sample = *entries->latest().value;
  EXPECT_EQ(sample[0].id, 7);
  EXPECT_EQ(sample[0].firedAt, QDateTime(QDate(2026, 6, 10), QTime(9, 12)));
  EXPECT_EQ(sample[1].body, "Pick up \"A Scandal in Bohemia\" where you left off.");
  EXPECT_EQ(sample[4].body, "\"Pride and Prejudice\" is ready whenever you are.");
  EXPECT_EQ(sample[6].firedAt, QDateTime(QDate(2026, 5, 29), QTime(21, 48)));
  EXPECT_EQ(sample[3].payload, std::nullopt);

  const qint64 id = await(log.add("library", "book_added", "Added to your library", "Emma", "book::e"));
  // The sample's highest id is 7, so the next one is 8.
  EXPECT_EQ(id, 8);
  EXPECT_EQ(*count->latest().value, 3);
  EXPECT_EQ(entries->latest().value->front().id, 8) << "fired now, so first";
  // Matches one of the unread sample entries, which takes the count from three back to two.
  await(log.markReadByPayload("milestone::streak_7"));
  EXPECT_EQ(*count->latest().value, 2);
  // Copied out before the removal. With the added entry there are eight; removing the third leaves
  // seven, and restoring puts it back at index 2.
  const NotificationLogEntry third = entries->latest().value->at(2);
  await(log.remove(third.id));
  EXPECT_EQ(entries->latest().value->size(), 7u);
  await(log.restore(third));
  EXPECT_EQ(entries->latest().value->at(2), third);
  await(log.markAllRead());
  EXPECT_EQ(*count->latest().value, 0);
}

}  // namespace
}  // namespace vn::notifications
