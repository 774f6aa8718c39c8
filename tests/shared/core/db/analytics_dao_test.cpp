// AnalyticsDao over the raw activity tables: sessions and orphan repair,
// listening days, activity hours, daily counters, focus periods, book events
// and word counts.
#include "shared/core/db/date_str.h"
#include "tests/shared/core/db/activity_test_support.h"

namespace vn::db {
namespace {

using test::ActivityFixture;
using test::await;
using test::local;

// Writes activity rows, mostly through the data access object, and checks what it reads back or
// what the tables then hold. Every test gets its own in-memory database and a clock standing at
// 10:00 on 2 April 2024 in the test zone, which makes the borders of days, weeks and months exact.
// Several sessions start close to midnight or to the spring change, where the local day and the
// UTC day differ. The few raw SQL statements prepare states such as a refusing trigger or a
// missing hour row.
class Sessions : public ActivityFixture {
 protected:
  // An open session: no ended_at.
  void addOpen(const QString& id, const QDateTime& startedAt, qint64 playedMs, double speed) {
    // Leaving endedAt unset is what makes the row an orphan that closeOrphanSessions can find.
    ListeningSessionsCompanion::InsertOptions options;
    options.totalPlayedMs = playedMs;
    options.playbackSpeed = speed;
    await(analytics.createSession(ListeningSessionsCompanion::insert(id, QStringLiteral("book"), startedAt, options)));
  }
  std::optional<ListeningSession> session(const QString& id) { return await(analytics.getSession(id)); }
};

// An orphan's end is its start plus played time divided by speed: 60,000 ms at 1.5 took 40,000 ms
// of wall time, and 30,000 ms at 0.5 took 60,000. For a speed of zero, below zero, infinite or as
// small as 0.05 the division is not used and the played time itself counts as wall time. A session
// with nothing played is deleted.
TEST_F(Sessions, OrphansAreDeletedOrClosedAtTheirPlayedWallTime) {
  const QDateTime start = local(QDate(2024, 4, 2), QTime(8, 0));
  // The cutoff lies an hour after the seven orphans start, and "after-cutoff" starts one second
  // past it, so the repair must leave that row open.
  const QDateTime cutoff = start.addSecs(3600);
  struct Case {
    const char* id;
    qint64 played;
    double speed;
    std::optional<qint64> endedAfterMs;  // none: deleted
  } cases[] = {
      {"silent", 0, 1.0, std::nullopt},
      {"fast", 60'000, 1.5, 40'000},
      {"stopped", 90'000, 0.0, 90'000},
      {"slowest", 120'000, 0.05, 120'000},
      {"endless", 30'000, std::numeric_limits<double>::infinity(), 30'000},
      {"backwards", 45'000, -2.0, 45'000},
      {"slow", 30'000, 0.5, 60'000},
  };
  for (const Case& c : cases) addOpen(QString::fromLatin1(c.id), start, c.played, c.speed);
  addOpen(QStringLiteral("after-cutoff"), cutoff.addSecs(1), 10'000, 1.0);
  addSession(QStringLiteral("closed"), start, 10'000);
  // The whole row is kept for comparison, so a change to any compared column of an already closed
  // session would show.
  const auto closedBefore = session(QStringLiteral("closed"));

  // The result counts deleted and closed rows together: one deletion and six closings make 7.
  EXPECT_EQ(await(analytics.closeOrphanSessions(cutoff)), 7);
  for (const Case& c : cases) {
    const auto row = session(QString::fromLatin1(c.id));
    if (!c.endedAfterMs) {
      EXPECT_FALSE(row) << c.id;
      continue;
    }
    // This has to be an assertion, because the next line dereferences endedAt and the row.
    ASSERT_TRUE(row && row->endedAt) << c.id;
    EXPECT_EQ(*row->endedAt, start.addMSecs(*c.endedAfterMs)) << c.id;
    EXPECT_EQ(row->totalPlayedMs, c.played) << c.id;
  }
  EXPECT_FALSE(session(QStringLiteral("after-cutoff"))->endedAt);
  EXPECT_EQ(session(QStringLiteral("closed")), closedBefore);
  // A second run finds nothing to do: the repaired rows now have an end, and the remaining open
  // one is still past the cutoff.
  EXPECT_EQ(await(analytics.closeOrphanSessions(cutoff)), 0);
}

// One orphan is due for deletion and the other for an update that fails. The call must be all or
// nothing, so after the exception both rows are as they were.
TEST_F(Sessions, AFailingOrphanRepairStoresNothing) {
  const QDateTime start = local(QDate(2024, 4, 2), QTime(8, 0));
  addOpen(QStringLiteral("a-empty"), start, 0, 1.0);
  addOpen(QStringLiteral("b-played"), start, 5'000, 1.0);
  // In SQLite, RAISE(ABORT) takes back just the failing statement. A delete done earlier in the
  // same call is undone only if a surrounding transaction is rolled back, which is what the checks
  // below depend on.
  exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON listening_sessions WHEN NEW.id = 'b-played' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_THROW(await(analytics.closeOrphanSessions(start.addSecs(60))), SqliteException);
  EXPECT_TRUE(session(QStringLiteral("a-empty")));  // its delete was undone
  EXPECT_FALSE(session(QStringLiteral("b-played"))->endedAt);
}

TEST_F(Sessions, UpdateWritesTheTenColumnsAndNothingElse) {
  const QDateTime start = local(QDate(2024, 4, 2), QTime(8, 0));
  ListeningSessionsCompanion::InsertOptions options;
  options.startPositionMs = 1234;
  // The row starts with an end position, so a later NULL proves that the update overwrote it and
  // did not skip the none.
  options.endPositionMs = std::optional<qint64>(99);
  await(analytics.createSession(ListeningSessionsCompanion::insert(QStringLiteral("s"), QStringLiteral("b"), start, options)));
  // The values are positional: end, end position, played time, threshold reached, pauses, seeks
  // back, read-along time, speed, cover time and lyrics time. The neighbouring counts differ from
  // each other, so two swapped columns would fail the checks below.
  SessionUpdate values{start.addSecs(90), std::nullopt, 80'000, true, 2, 3, 4'000, 1.25, 5, 6};
  EXPECT_EQ(await(analytics.updateSession(QStringLiteral("s"), values)), 1);
  const auto row = session(QStringLiteral("s"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->bookId, QStringLiteral("b"));
  EXPECT_EQ(row->startedAt, start);
  EXPECT_EQ(row->startPositionMs, 1234);
  EXPECT_EQ(row->endedAt, start.addSecs(90));
  EXPECT_EQ(row->endPositionMs, std::nullopt);  // a none is written as NULL
  EXPECT_EQ(row->totalPlayedMs, 80'000);
  EXPECT_TRUE(row->thresholdReached);
  EXPECT_EQ(row->pauseCount, 2);
  EXPECT_EQ(row->seekBackCount, 3);
  EXPECT_EQ(row->readAlongMs, 4'000);
  EXPECT_EQ(row->playbackSpeed, 1.25);
  EXPECT_EQ(row->coverMs, 5);
  EXPECT_EQ(row->lyricsMs, 6);
  // The result is the number of rows changed. An unknown id gives 0 and no row is created for it.
  EXPECT_EQ(await(analytics.updateSession(QStringLiteral("missing"), values)), 0);
  EXPECT_FALSE(session(QStringLiteral("missing")));
}

// Creating a session is a plain insert, not an upsert: the second call with the same id throws and
// the first row keeps its 1,000 ms.
TEST_F(Sessions, ADuplicateSessionIdFailsUnchanged) {
  addSession(QStringLiteral("s"), fixedNow(), 1'000);
  EXPECT_THROW(addSession(QStringLiteral("s"), fixedNow(), 2'000), SqliteException);
  EXPECT_EQ(session(QStringLiteral("s"))->totalPlayedMs, 1'000);
}

// A session is credited whole to the day it starts on. The 20 minutes from 23:50 on 30 March all
// go to that day, although half of them fall on the 31st.
TEST_F(Sessions, ListeningMsByDayCreditsTheLocalStartDay) {
  // 23:50 local on 30 March is 22:50 UTC; it runs past midnight.
  addSession(QStringLiteral("late"), local(QDate(2024, 3, 30), QTime(23, 50)), 1'200'000);
  addSession(QStringLiteral("early"), local(QDate(2024, 3, 31), QTime(0, 30)), 60'000);
  // 00:30 summer time on 1 April is still 31 March in UTC.
  addSession(QStringLiteral("after-change"), local(QDate(2024, 4, 1), QTime(0, 30)), 30'000);
  // A session without played time still gives its day an entry of 0 here, whereas
  // getTotalListeningDays leaves such a day out.
  addSession(QStringLiteral("zero"), local(QDate(2024, 4, 2), QTime(9, 0)), 0);
  const analytics::DayTotals expected{{QStringLiteral("2024-03-30"), 1'200'000},
                                      {QStringLiteral("2024-03-31"), 60'000},
                                      {QStringLiteral("2024-04-01"), 30'000},
                                      {QStringLiteral("2024-04-02"), 0}};
  EXPECT_EQ(await(analytics.listeningMsByDay()), expected);
}

// Sessions a, b and c share 28 March, d adds 29 March and e adds nothing, which makes 2. Counting
// by UTC would give 1, since 00:10 on the 29th is still 23:10 on the 28th there.
TEST_F(Sessions, ListeningDaysCountLocalDaysOfPlayedSessions) {
  const QDate day(2024, 3, 28);
  addSession(QStringLiteral("a"), local(day, QTime(9, 0)), 1'000);
  addSession(QStringLiteral("b"), local(day, QTime(9, 20)), 1'000);  // another 15-minute slot, same day
  addSession(QStringLiteral("c"), local(day, QTime(23, 50)), 1'000);
  addSession(QStringLiteral("d"), local(day.addDays(1), QTime(0, 10)), 1'000);  // same UTC day as c
  addSession(QStringLiteral("e"), local(day.addDays(2), QTime(9, 0)), 0);       // not played
  EXPECT_EQ(await(analytics.getTotalListeningDays()), 2);
}

TEST_F(Sessions, TotalPlayedIsWatched) {
  auto watch = analytics.watchTotalPlayedMs();
  // Waiting for the initial 0 first ensures that the watch is running before the inserts, so the
  // later totals must come from its updates.
  ASSERT_TRUE(test::waitForWatch(watch, [](qint64 total) { return total == 0; }));
  addSession(QStringLiteral("a"), fixedNow(), 1'500);
  addSession(QStringLiteral("b"), fixedNow(), 2'500);
  EXPECT_TRUE(test::waitForWatch(watch, [](qint64 total) { return total == 4'000; }));
  // The update replaces the played time and does not add to it: 500 + 2,500 gives 3,000, down from
  // 4,000.
  await(analytics.updateSession(QStringLiteral("a"), SessionUpdate{fixedNow(), std::nullopt, 500}));
  EXPECT_TRUE(test::waitForWatch(watch, [](qint64 total) { return total == 3'000; }));
}

class DailyCounters : public ActivityFixture {};

// The four numbers are words read, words transcribed, read-along milliseconds and minutes
// listened. Additions for one day go into a single row, so words read become 100 + 50 + 0 = 150,
// and a 0 leaves its column as it was.
TEST_F(DailyCounters, AdditionsAccumulatePerColumn) {
  const QString day = QStringLiteral("2024-04-02");
  await(analytics.addToDailyWords(day, {100, 0, 0, 0}));
  await(analytics.addToDailyWords(day, {50, 0, 10, 2}));
  await(analytics.addToDailyWords(day, {0, 7, 0, 0}));
  const auto row = await(db->selectFirst(db->dailyWordStats()));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->wordsRead, 150);
  EXPECT_EQ(row->wordsTranscribed, 7);
  EXPECT_EQ(row->readAlongMs, 10);
  EXPECT_EQ(row->minutesListened, 2);
}

// Today is taken from the data access object's clock. A row for yesterday must not stand in for a
// missing row of today, which reads as 0.
TEST_F(DailyCounters, TodayReadsZeroWithoutARow) {
  EXPECT_EQ(await(analytics.getWordsToday()), 0);
  EXPECT_EQ(await(analytics.getMinutesListenedToday()), 0);
  await(analytics.addToDailyWords(QStringLiteral("2024-04-01"), {500, 0, 0, 60}));  // yesterday
  EXPECT_EQ(await(analytics.getWordsToday()), 0);
  await(analytics.addToDailyWords(QStringLiteral("2024-04-02"), {40, 0, 0, 3}));
  EXPECT_EQ(await(analytics.getWordsToday()), 40);
  EXPECT_EQ(await(analytics.getMinutesListenedToday()), 3);
}

TEST_F(DailyCounters, WeekSumsStartOnMondayAndMonthSumsOnTheFirst) {
  // Sunday 31 March (the spring change) closes the week of Monday 25 March.
  for (int d = 24; d <= 31; ++d) {
    await(analytics.addToDailyWords(QStringLiteral("2024-03-%1").arg(d), {d, 0, 0, 0}));
  }
  await(analytics.addToDailyWords(QStringLiteral("2024-04-01"), {1000, 0, 0, 0}));
  // These seven days add up to 196 words. The 24th is a Sunday of the week before, so it enters
  // the March sum alone: seen from 31 March, the week has 196 + 1,000 = 1,196 words and the month
  // 24 + 1,196 = 1,220.
  const qint64 lastWeek = 25 + 26 + 27 + 28 + 29 + 30 + 31;
  struct Case {
    QDateTime now;
    qint64 week;
    qint64 month;
  } cases[] = {
      // On Sunday the seven days from Monday, and the rows keyed after today.
      {local(QDate(2024, 3, 31), QTime(23, 30)), lastWeek + 1000, 24 + lastWeek + 1000},
      // On Monday only today's row (and later ones).
      {local(QDate(2024, 4, 1), QTime(0, 5)), 1000, 1000},
      {fixedNow(), 1000, 1000},
  };
  for (const Case& c : cases) {
    // The clock does not move by itself, so each case needs a data access object standing at its
    // own time.
    AnalyticsDao dao = analyticsAt(c.now);
    EXPECT_EQ(await(dao.getWordsThisWeek()), c.week) << c.now.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(await(dao.getWordsThisMonth()), c.month) << c.now.toString(Qt::ISODate).toStdString();
  }
}

// The keys are inserted out of order, so the sorted result must come from the query. Keys of the
// form yyyy-MM-dd sort as text in date order. Equal ends select one day, and a range without rows
// gives an empty list, not entries of 0.
TEST_F(DailyCounters, RangesIncludeBothEndsInDateOrder) {
  for (const char* key : {"2024-04-03", "2024-04-01", "2024-04-02", "2024-03-31"}) {
    await(analytics.addToDailyWords(QString::fromLatin1(key), {7, 0, 0, 0}));
  }
  using Words = std::vector<std::pair<QString, qint64>>;
  EXPECT_EQ(await(analytics.getWordsForRange(QStringLiteral("2024-04-01"), QStringLiteral("2024-04-02"))),
            (Words{{QStringLiteral("2024-04-01"), 7}, {QStringLiteral("2024-04-02"), 7}}));
  EXPECT_EQ(await(analytics.getWordsForRange(QStringLiteral("2024-04-03"), QStringLiteral("2024-04-03"))),
            (Words{{QStringLiteral("2024-04-03"), 7}}));
  EXPECT_EQ(await(analytics.getWordsForRange(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01"))), Words{});
}

// The table starts with a row for each of the 24 hours and recording only raises a count. With
// hour 5 deleted, 23 rows must remain, which shows that neither hour 5 nor the impossible hour 24
// was inserted. The counts add up to 2 + 1 = 3.
TEST_F(DailyCounters, ActivityHoursCountSessionStarts) {
  await(analytics.recordActivityHour(9));
  await(analytics.recordActivityHour(9));
  await(analytics.recordActivityHour(23));
  exec(QStringLiteral("DELETE FROM activity_hours WHERE hour_of_day = 5"));
  EXPECT_NO_THROW(await(analytics.recordActivityHour(5)));   // no row: nothing changes
  EXPECT_NO_THROW(await(analytics.recordActivityHour(24)));
  const auto hours = await(db->select(db->activityHours(), Query{Where{}, QStringLiteral("\"hour_of_day\"")}));
  ASSERT_EQ(hours.size(), 23u);
  qint64 total = 0;
  for (const ActivityHour& h : hours) {
    total += h.sessionCount;
    if (h.hourOfDay == 9) {
      EXPECT_EQ(h.sessionCount, 2);
    }
    if (h.hourOfDay == 23) {
      EXPECT_EQ(h.sessionCount, 1);
    }
  }
  EXPECT_EQ(total, 3);
}

class Events : public ActivityFixture {};

// A period that closes at or before its opening is dropped without an error. Otherwise the focus
// time is the difference of the two instants: 61,000 - 1,000 = 60,000 ms.
TEST_F(Events, FocusPeriodsNeedTime) {
  await(analytics.insertAppFocusSession(1'000, 1'000));
  await(analytics.insertAppFocusSession(2'000, 1'500));
  EXPECT_TRUE(await(db->select(db->appFocusSessions())).empty());
  await(analytics.insertAppFocusSession(1'000, 61'000));
  const auto rows = await(db->select(db->appFocusSessions()));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().openedAt, 1'000);
  EXPECT_EQ(rows.front().closedAt, 61'000);
  EXPECT_EQ(rows.front().focusMs, 60'000);
}

TEST_F(Events, BookEventsAreStampedNowInMilliseconds) {
  // The clock is moved off the full second, so a stamp cut to seconds would miss the expected
  // value by 789 ms.
  clock->advance(std::chrono::milliseconds(789));
  await(analytics.recordBookEvent(QStringLiteral("b1"), QStringLiteral("added"), QStringLiteral("e1"),
                                  QStringLiteral("local_import")));
  const auto event = await(db->selectFirst(db->bookEvents()));
  ASSERT_TRUE(event);
  EXPECT_EQ(event->id, QStringLiteral("e1"));
  EXPECT_EQ(event->bookId, QStringLiteral("b1"));
  EXPECT_EQ(event->eventType, QStringLiteral("added"));
  EXPECT_EQ(event->source, QStringLiteral("local_import"));
  EXPECT_EQ(event->occurredAt, fixedNow().toMSecsSinceEpoch() + 789);
}

// The second write replaces the row as a whole: the none clears the earlier 150.5 words per
// minute, and updatedAt moves to the clock's new time, 60 seconds on.
TEST_F(Events, WordCountsAreReplacedPerBook) {
  EXPECT_FALSE(await(analytics.getBookWordCount(QStringLiteral("b1"))));
  await(analytics.upsertBookWordCount(QStringLiteral("b1"), 100, 50, 150.5));
  clock->advance(std::chrono::seconds(60));
  await(analytics.upsertBookWordCount(QStringLiteral("b1"), 200, 120, std::nullopt));
  EXPECT_EQ(await(db->select(db->bookWordCounts())).size(), 1u);
  const auto count = await(analytics.getBookWordCount(QStringLiteral("b1")));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->totalWords, 200);
  EXPECT_EQ(count->wordsTranscribed, 120);
  EXPECT_EQ(count->wordsPerMinute, std::nullopt);
  EXPECT_EQ(count->updatedAt, fixedNow().addSecs(60));
}

TEST_F(Events, TheLocalZoneIsTheTestZone) {
  // 2024-04-02 08:00 UTC is 10:00 summer time in the test zone.
  EXPECT_EQ(AnalyticsDao::toLocalTime(QDateTime(QDate(2024, 4, 2), QTime(8, 0), Qt::UTC)).time(), QTime(10, 0));
  // Today is the local calendar day written as yyyy-MM-dd (the day key of the
  // daily rows), read twice around the call so a midnight between them counts.
  const QString before = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  // todayStr is static and follows the system's date, not the fixture's standing clock, so it
  // cannot be compared with 2 April 2024.
  const QString today = AnalyticsDao::todayStr();
  const QString after = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  EXPECT_TRUE(today == before || today == after) << today.toStdString();
}

}  // namespace
}  // namespace vn::db
