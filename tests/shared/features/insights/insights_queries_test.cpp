// The period figures and streak runs over a real in-memory library database.
#include <gtest/gtest.h>

#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/features/insights/insights_queries_period.h"
#include "shared/features/insights/insights_streaks.h"
#include "tests/support/await_task.h"
#include "tests/shared/features/insights/insights_db_fixture.h"

namespace vn::insights {
namespace {

using vn::test::await;

// Checks the figures for a period: the overview with its comparison to the period before, the
// daily series, the activity matrix, the read-along split and the streak runs, and also how
// arguments are bound to a statement. Cases add sessions and daily word rows through the helpers
// of InsightsQueries and pass `ctx` to the compute functions. The last 7 days are 2 to 8 June
// 2024, so a day's place in a series or matrix can be worked out by hand. Streak arithmetic is
// also tried on runs written out directly, without the database.
constexpr qint64 kMinute = 60'000;

class InsightsQueries : public InsightsDbFixture {
 protected:
  // `wallSecs` sets the end of the session; without it ended_at stays NULL. Played time is book
  // time, so at double speed 180 minutes pass in 90 minutes of wall time.
  void session(const QDate& day, QTime time, qint64 playedMs, qint64 readAlongMs = 0, double speed = 1.0,
               std::optional<qint64> wallSecs = {}, const QString& book = QStringLiteral("b")) {
    const qint64 start = secs(day, time);
    const QString ended = wallSecs ? QString::number(start + *wallSecs) : QStringLiteral("NULL");
    exec(QStringLiteral("INSERT INTO listening_sessions(id, book_id, started_at, ended_at, total_played_ms, "
                        "read_along_ms, playback_speed) VALUES('s%1', '%2', %3, %4, %5, %6, %7)")
             .arg(++count_).arg(book).arg(start).arg(ended).arg(playedMs).arg(readAlongMs).arg(speed));
  }
  // The key is plain text and not a date, so that a case can store a malformed one.
  void words(const QString& key, qint64 count) {
    exec(QStringLiteral("INSERT INTO daily_word_stats(date, words_read, words_transcribed, read_along_ms, "
                        "minutes_listened) VALUES('%1', %2, 0, 0, 0)").arg(key).arg(count));
  }

  InsightsContext ctx{db, config()};
};

TEST_F(InsightsQueries, AnEmptyLibraryGivesZerosForEveryFigure) {
  const InsightsOverview o = await(computeOverview(ctx, TimeRange::last7Days()));
  EXPECT_EQ(o.listened.value, 0);
  EXPECT_EQ(o.listened.prev, 0);
  EXPECT_FALSE(o.listened.deltaPct()) << "no change from 0 is no percentage";
  EXPECT_EQ(o.listened.delta(), 0);
  EXPECT_EQ(o.streak.value, 0);
  EXPECT_EQ(o.bestStreak, 0);
  const DailySeries series = await(computeDailySeries(ctx, TimeRange::last7Days()));
  // Days without any rows still get a point, from 2 June up to today.
  ASSERT_EQ(series.points.size(), 7u);
  EXPECT_EQ(series.points.front().date, (LocalDate{2024, 6, 2}));
  const ActivityMatrix m = await(computeActivityMatrix(ctx, TimeRange::last7Days()));
  EXPECT_EQ(m.readiness, Readiness::empty);
  EXPECT_EQ(m.maxListenedMs(), 0);
  // Nothing listened means 0 divided by 0, which is defined as a share of 0.
  EXPECT_EQ(await(computeListeningSplit(ctx, TimeRange::last7Days())).readAlongShare(), 0.0);
  EXPECT_EQ(await(computeDataSummary(ctx, TimeRange::all())).sessionCount, 0);
  // All time has no period before it, so `prev` is absent here, while the 7 days above compare
  // with a real 0.
  EXPECT_FALSE(await(computeOverview(ctx, TimeRange::all())).listened.prev);
}

TEST_F(InsightsQueries, EstimatedWordsFollowTheShareOfListeningWithoutTranscriptWords) {
  // 45 minutes of a transcribed book (counted before the session) and 15 of one without.
  exec(QStringLiteral("INSERT INTO book_word_counts(book_id, total_words, words_transcribed, updated_at) VALUES('t', 9000, 9000, %1)")
           .arg(secs(QDate(2024, 6, 1), QTime(8, 0))));
  // On 7 June, 15 of 60 minutes belong to the book without a word count, so a quarter of the day's
  // 1,000 words is estimated: 250.
  session(QDate(2024, 6, 7), QTime(9, 0), 45 * kMinute, 0, 1.0, {}, QStringLiteral("t"));
  session(QDate(2024, 6, 7), QTime(10, 0), 15 * kMinute, 0, 1.0, {}, QStringLiteral("plain"));
  session(QDate(2024, 5, 30), QTime(10, 0), 10 * kMinute);  // the previous week
  words(QStringLiteral("2024-06-07"), 1'000);
  words(QStringLiteral("2024-06-06"), 40);  // words without sessions are all estimated
  const InsightsOverview o = await(computeOverview(ctx, TimeRange::last7Days()));
  EXPECT_EQ(o.wordsRead.value, 1'040);
  EXPECT_EQ(o.estimatedWords.value, 250 + 40);
  EXPECT_EQ(o.listened.value, 60 * kMinute);
  EXPECT_EQ(o.listened.prev, 10 * kMinute);
  // The change is a ratio and not a number of percent: (60 - 10) / 10 = 5.0.
  EXPECT_DOUBLE_EQ(*o.listened.deltaPct(), 5.0);
  const DailySeries series = await(computeDailySeries(ctx, TimeRange::last7Days()));
  // Point 0 is 2 June, so point 5 is 7 June. The 40 words of 6 June belong to the point before it.
  EXPECT_EQ(series.points[5].estimatedWords, 250);
  EXPECT_EQ(series.points[5].listenedMs, 60 * kMinute);
}

TEST_F(InsightsQueries, TheMatrixSplitsASessionOverTheHoursItTouches) {
  // Thursday 23:30 for 90 minutes of wall time at double speed.
  session(QDate(2024, 6, 6), QTime(23, 30), 180 * kMinute, 0, 2.0, 90 * 60);
  for (int i = 0; i < 3; ++i) session(QDate(2024, 6, 8), QTime(8, 0), kMinute);
  const ActivityMatrix monday = await(computeActivityMatrix(ctx, TimeRange::last7Days()));
  // A cell is found at row x 24 + hour. With Monday as row 0, Thursday is row 3 and Friday row 4.
  const int thursday = 3 * 24, friday = 4 * 24;
  EXPECT_EQ(monday.cellMs[thursday + 23], 60 * kMinute) << "a third in the hour it started";
  EXPECT_EQ(monday.cellMs[friday + 0], 120 * kMinute) << "two thirds after midnight, in the next row";
  EXPECT_EQ(monday.cellSessions[thursday + 23], 1);
  EXPECT_EQ(monday.cellSessions[friday + 0], 0) << "counted once, where it started";
  // Four sessions so far; the one added next makes the fifth and turns the same period to ready.
  EXPECT_EQ(monday.readiness, Readiness::sparse);
  session(QDate(2024, 6, 8), QTime(9, 0), kMinute);
  // The same database read with weeks starting on Sunday. Only the rows move; the hours stay in
  // their columns.
  InsightsContext sunday(db, config(7));
  const ActivityMatrix sundayFirst = await(computeActivityMatrix(sunday, TimeRange::last7Days()));
  EXPECT_EQ(sundayFirst.readiness, Readiness::ready) << "five sessions";
  EXPECT_EQ(sundayFirst.cellSessions[6 * 24 + 8], 3) << "Saturday is the last row when weeks start on Sunday";
  // The total of one hour over all rows: three sessions of one minute, and the one at 9:00 is left
  // out.
  EXPECT_EQ(sundayFirst.hourTotalsMs()[8], 3 * kMinute);
}

TEST_F(InsightsQueries, TheSplitCountsWallTimeAndReadAlongUpToIt) {
  // Wall time is played time divided by speed, 30 / 1.5 = 20 minutes.
  session(QDate(2024, 6, 7), QTime(9, 0), 30 * kMinute, 20 * kMinute, 1.5);  // 20 min wall, all read along
  session(QDate(2024, 6, 7), QTime(11, 0), 20 * kMinute, 30 * kMinute, 1.0);  // read along capped at 20
  const ListeningSplit split = await(computeListeningSplit(ctx, TimeRange::last7Days()));
  // 20 + 20 minutes of wall time. Without the cap, read-along would come to 50 and the share would
  // pass 1.
  EXPECT_EQ(split.listenedMs, 40 * kMinute);
  EXPECT_EQ(split.readAlongMs, 40 * kMinute);
  EXPECT_DOUBLE_EQ(split.readAlongShare(), 1.0);
  EXPECT_EQ(await(computeDataSummary(ctx, TimeRange::last7Days())).sessionCount, 2);
}

TEST_F(InsightsQueries, StreakRunsComeFromQualifyingLocalDays) {
  EXPECT_TRUE(await(loadStreakRuns(ctx, LocalDate{2024, 6, 8})).empty());
  // Exactly 3 minutes qualify a day, so these sit right on the limit.
  for (int day : {1, 2, 3, 4, 5, 7}) session(QDate(2024, 6, day), QTime(20, 0), 3 * kMinute);
  // This day fails and splits the week into the runs 1 to 5 June and 7 June.
  session(QDate(2024, 6, 6), QTime(20, 0), 3 * kMinute - 1);  // a millisecond short
  const std::vector<StreakRun> runs = await(loadStreakRuns(ctx, LocalDate{2024, 6, 8}));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (StreakRun{{2024, 6, 1}, {2024, 6, 5}}));
  EXPECT_EQ(runs[1], (StreakRun{{2024, 6, 7}, {2024, 6, 7}}));
  // Both ends of a run count, so 1 to 5 June is 5 days.
  EXPECT_EQ(bestStreakEver(runs), 5);
  const std::vector<StreakRun> first = {runs[0]};
  EXPECT_EQ(currentStreakAt(first, {2024, 6, 5}), 5);
  EXPECT_EQ(currentStreakAt(first, {2024, 6, 6}), 5) << "yesterday's run counts until today is over";
  // One day after the end the run still counts; two days after, it is over.
  EXPECT_EQ(currentStreakAt(first, {2024, 6, 7}), 0);
  // Asked for a day inside the run, the streak counts up to that day: 1, 2 and 3 June.
  EXPECT_EQ(currentStreakAt(first, {2024, 6, 3}), 3);

  const std::vector<StreakRun> gap = {{{2024, 6, 1}, {2024, 6, 3}}, {{2024, 6, 5}, {2024, 6, 5}}};
  // 3 + 1 = 4: the bridged day joins the two runs but adds no day of its own.
  EXPECT_EQ(liveStreakAt(gap, {2024, 6, 5}, LocalDate{2024, 6, 1}), 4) << "June 4 bridged by the first token";
  // Without a date for rest days nothing is bridged, and the run of 5 June stands alone.
  EXPECT_EQ(liveStreakAt(gap, {2024, 6, 5}, std::nullopt), 1);
  EXPECT_EQ(liveStreakAt(gap, {2024, 6, 5}, LocalDate{2024, 6, 9}), 1) << "rest days from later: the plain streak";
}

TEST_F(InsightsQueries, AMalformedDayKeyFailsTheComputation) {
  // The day is cut off. One bad key stops the whole overview instead of being skipped, so no
  // figure is built on part of the rows.
  words(QStringLiteral("2024-06"), 10);
  EXPECT_THROW(await(computeOverview(ctx, TimeRange::all())), std::invalid_argument);
}

TEST_F(InsightsQueries, EachArgumentKindBindsAndAnyOtherFailsWithItsText) {
  struct Case {
    const char* name;
    SqlArg arg;
    const char* type;
  };
  // The first value does not fit into 32 bits and the second is a plain int; both have to arrive
  // as integers.
  for (const Case& c : {Case{"whole", qint64{5'000'000'000}, "integer"}, Case{"int", 7, "integer"},
                        Case{"real", 2.5, "real"}, Case{"text", QStringLiteral("b"), "text"},
                        Case{"none", std::monostate{}, "null"}}) {
    // typeof reports the storage class that SQLite received, so this checks the binding itself and
    // not a conversion on the way back.
    const auto row = await(ctx.selectOne(QStringLiteral("SELECT typeof(?) AS t"), {c.arg}));
    ASSERT_TRUE(row.has_value()) << c.name;
    EXPECT_EQ(stringOf(*row, QStringLiteral("t")), QString(c.type)) << c.name;
  }
  // Written as try and catch because the message is checked too, not just the type. It names the
  // rejected value, here the date in ISO form.
  try {
    // The first argument is valid, so the failure comes from the date in second place.
    await(ctx.select(QStringLiteral("SELECT ? AS a, ? AS b"), {qint64{1}, QVariant(QDate(2024, 6, 8))}));
    ADD_FAILURE() << "a date has no SQL variable";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unsupported SQL argument: 2024-06-08");
  }
}

}  // namespace
}  // namespace vn::insights
