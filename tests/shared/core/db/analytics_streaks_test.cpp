// AnalyticsDao over goals and the derived answers: the streak and the week
// strip, the daily score, day differences and the aggregates.
#include "tests/shared/core/db/activity_test_support.h"

namespace vn::db {
namespace {

using analytics::DayMark;
using test::ActivityFixture;
using test::await;
using test::daysFrom;
using test::local;

// Inserts sessions, goals, books and daily counters and checks the answers derived from them:
// streaks, week marks, scores, gaps and totals. Today is Tuesday 2 April 2024 unless a test passes
// another time in its query or builds a data access object on another clock. The streak tests
// first settle the goal or the rest-day start where it matters, then list the active days and read
// the result. Many dates lie around the spring change of 31 March, so that local days and fixed
// spans of 24 hours give different answers.
class StreakReads : public ActivityFixture {
 protected:
  void setGoal(const QString& type, double target) {
    UserGoalsCompanion goal;
    goal.type = type;
    goal.targetValue = target;
    goal.updatedAt = fixedNow();
    await(db->insertOnConflictUpdate(db->userGoals(), goal));
  }
  void setRestDaysSince(const std::optional<QDate>& day) {
    StreakSnapshotCompanion row;
    row.restDaysSince = day ? std::optional<QDateTime>(local(*day)) : std::nullopt;
    // The empty condition matches every row of the table, and an update inserts none, so the
    // streak row has to exist already.
    await(db->update(db->streakSnapshot(), row, Where{}));
  }
  // Every test begins without a rest-day start, so a missed day is not covered unless the test
  // sets a date itself.
  void SetUp() override { setRestDaysSince(std::nullopt); }
};

// Without a daily words goal the threshold is met by 3 minutes, or 180,000 ms, a day. A goal of
// 4,500 words stands for 30 minutes, that is 150 words a minute, so the same three days no longer
// count and the streak drops to 0.
TEST_F(StreakReads, TheThresholdComesFromTheDailyWordsGoal) {
  // Three days up to today of 3 minutes each.
  listenOn(daysFrom(QDate(2024, 3, 31), QDate(2024, 4, 2)), 180'000);
  EXPECT_EQ(await(analytics.getStreakState()).current, 3);
  setGoal(QStringLiteral("books_weekly"), 2);
  EXPECT_EQ(await(analytics.getStreakState()).current, 3);  // only "words_daily" counts
  setGoal(QStringLiteral("words_daily"), 4500);             // 30 minutes a day
  const analytics::StreakState none = await(analytics.getStreakState());
  EXPECT_EQ(none.current, 0);
  EXPECT_FALSE(none.activeToday);
  // A threshold given in the query takes precedence over the one from the goal, so the run of
  // three is back although the goal of 4,500 is still stored.
  StreakQuery explicitThreshold;
  explicitThreshold.thresholdMs = 180'000;
  EXPECT_EQ(await(analytics.getStreakState(explicitThreshold)).current, 3);
  EXPECT_EQ(await(analytics.getGoals()).size(), 2u);
  EXPECT_EQ(await(analytics.getGoal(QStringLiteral("words_daily")))->targetValue, 4500);
  EXPECT_FALSE(await(analytics.getGoal(QStringLiteral("missing"))));
}

// Today has no session yet. While the day is open, the five days from 28 March to 1 April still
// count and the streak is merely at risk. Once the day is declared ended, today is a missed day
// and the streak is 0.
TEST_F(StreakReads, NowAndDayEndedArePassedThrough) {
  listenOn(daysFrom(QDate(2024, 3, 28), QDate(2024, 4, 1)));  // up to yesterday
  const analytics::StreakState open = await(analytics.getStreakState());
  EXPECT_EQ(open.current, 5);
  EXPECT_TRUE(open.atRisk);
  StreakQuery ended;
  ended.dayEnded = true;
  EXPECT_EQ(await(analytics.getStreakState(ended)).current, 0);
  StreakQuery earlier;
  // Seen from the evening of 30 March, the run is 28, 29 and 30 March. The sessions of the two
  // later days exist in the table but must not count.
  earlier.now = local(QDate(2024, 3, 30), QTime(20, 0));
  const analytics::StreakState then = await(analytics.getStreakState(earlier));
  EXPECT_EQ(then.current, 3);
  EXPECT_TRUE(then.activeToday);
}

// UTC days would also form a run of five, from 28 March to 1 April, because 00:15 on 2 April is
// 22:15 on the 1st there. It is activeToday that tells the two apart: only by local days does
// today have a session.
TEST_F(StreakReads, StreakRunsThroughTheSpringChangeByLocalDays) {
  // Sessions just after local midnight: in UTC each starts the evening before.
  for (const QDate& d : daysFrom(QDate(2024, 3, 29), QDate(2024, 4, 2))) {
    addSession(QStringLiteral("n-") + d.toString(Qt::ISODate), local(d, QTime(0, 15)), 200'000);
  }
  const analytics::StreakState state = await(analytics.getStreakState());
  EXPECT_EQ(state.current, 5);
  EXPECT_TRUE(state.activeToday);
}

// The rest day bridges the gap but adds nothing to the count: seven days in March plus today make
// 8, not 9. The start date of 20 March lies before the run, so the token can be earned within it.
TEST_F(StreakReads, RestDaysComeFromTheStreakRow) {
  setRestDaysSince(QDate(2024, 3, 20));
  // Active 25-31 March (a token earned on the 7th day), 1 April missed, today active.
  listenOn(daysFrom(QDate(2024, 3, 25), QDate(2024, 3, 31)));
  listenOn({QDate(2024, 4, 2)});
  const analytics::StreakState state = await(analytics.getStreakState());
  EXPECT_EQ(state.current, 8);
  EXPECT_EQ(state.restDays, std::vector<QDate>{QDate(2024, 4, 1)});
  // The strip covers the week of 1 April: Monday is the rest day, Tuesday is active and the five
  // days still to come have no mark.
  const auto marks = await(analytics.getThisWeekMarks(180'000));
  const std::vector<DayMark> expected{DayMark::rest, DayMark::active, DayMark::none, DayMark::none,
                                      DayMark::none, DayMark::none,   DayMark::none};
  EXPECT_EQ(marks, expected);
}

// Sessions of one day are added up before the threshold is tested, and reaching it exactly is
// enough. Each day has 180,000 ms, and Wednesday 27 March has 180,010 through the short session,
// so raising the threshold by a single millisecond leaves just that day.
TEST_F(StreakReads, WeekMarksStartOnMonday) {
  listenOn(daysFrom(QDate(2024, 3, 25), QDate(2024, 4, 1)));
  addSession(QStringLiteral("short"), local(QDate(2024, 3, 27), QTime(20, 0)), 10);  // adds to its day
  // Sunday: the six days before and today.
  AnalyticsDao sunday = analyticsAt(local(QDate(2024, 3, 31), QTime(21, 0)));
  EXPECT_EQ(await(sunday.getThisWeekMarks(180'000)), std::vector<DayMark>(7, DayMark::active));
  // Monday: today first, then six coming days.
  AnalyticsDao monday = analyticsAt(local(QDate(2024, 4, 1), QTime(7, 0)));
  const std::vector<DayMark> expected{DayMark::active, DayMark::none, DayMark::none, DayMark::none,
                                      DayMark::none,   DayMark::none, DayMark::none};
  EXPECT_EQ(await(monday.getThisWeekMarks(180'000)), expected);
  // A higher threshold tests each day's total again: only Wednesday's two sessions reach it.
  std::vector<DayMark> higher(7, DayMark::none);
  // Index 0 is Monday, so index 2 is Wednesday.
  higher[2] = DayMark::active;
  EXPECT_EQ(await(sunday.getThisWeekMarks(180'001)), higher);
}

// The optional values of the two sets are complementary: where the first has a number the second
// has none, and the other way round. A write that skipped a none would leave a number from the
// first set behind.
TEST_F(StreakReads, NeuronScoresKeepOneRowPerDay) {
  NeuronScoreValues first{10, 1, 2, 3, 4, 5, 0.5, std::nullopt, 0.7, std::nullopt, std::nullopt, 0.9};
  NeuronScoreValues second{20, 2, 3, 4, 5, 6, std::nullopt, 0.1, std::nullopt, 0.3, 0.4, std::nullopt};
  await(analytics.upsertNeuronScore(QStringLiteral("2024-04-02"), first));
  // Both columns are moved off their usual values, so the checks below show that writing a score
  // again sets the branch count back to 0 and the version to 2.
  exec(QStringLiteral("UPDATE neuron_scores SET branch_count = 9, score_version = 1"));
  await(analytics.upsertNeuronScore(QStringLiteral("2024-04-02"), second));
  const auto rows = await(db->select(db->neuronScores()));
  ASSERT_EQ(rows.size(), 1u);
  const NeuronScore& row = rows.front();
  EXPECT_EQ(row.date, QStringLiteral("2024-04-02"));
  EXPECT_EQ(row.plasticityScore, 20);
  EXPECT_EQ(row.streakComponent, 2);
  EXPECT_EQ(row.wordsComponent, 3);
  EXPECT_EQ(row.completionComponent, 4);
  EXPECT_EQ(row.comprehensionComponent, 5);
  EXPECT_EQ(row.consistencyComponent, 6);
  EXPECT_EQ(row.engagementDepth, std::nullopt);
  EXPECT_EQ(row.listeningComponent, 0.1);
  EXPECT_EQ(row.readAlongComponent, std::nullopt);
  EXPECT_EQ(row.progressComponent, 0.3);
  EXPECT_EQ(row.rhythmComponent, 0.4);
  EXPECT_EQ(row.reflectionComponent, std::nullopt);
  EXPECT_EQ(row.branchCount, 0);
  EXPECT_EQ(row.scoreVersion, 2);
}

class Aggregates : public ActivityFixture {
 protected:
  void addBook(const QString& id, std::optional<QDateTime> finishedAt, std::optional<QString> genre = std::nullopt,
               bool deleted = false) {
    BooksCompanion book = test::minimalBook(id);
    book.finishedAt = finishedAt;
    book.genre = genre;
    // Deletion is soft: the book gets a date but its row stays, so queries can still find it.
    if (deleted) book.deletedAt = std::optional<QDateTime>(fixedNow());
    await(db->insert(db->books(), book));
  }
};

// The result is b minus a, negative when b comes first. From 30 March to 1 April just 47 hours
// pass between local midnights, so dividing by 24 hours and rounding down would give 1 in place of
// 2. The February case crosses the leap day of 2024.
TEST_F(Aggregates, DayDiffCountsCalendarDays) {
  struct Case {
    const char* a;
    const char* b;
    qint64 days;
  } cases[] = {
      {"2024-03-30", "2024-04-01", 2},  // across the spring change
      {"2024-10-26", "2024-10-28", 2},  // across the autumn change
      {"2024-04-01", "2024-03-30", -2},
      {"2023-12-31", "2024-01-01", 1},
      {"2024-02-28", "2024-03-01", 2},
      {"2024-04-02", "2024-04-02", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnalyticsDao::dayDiff(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.days) << c.a << " " << c.b;
  }
  // An incomplete, non-numeric or empty day is refused with an exception and not turned into a
  // difference of 0.
  for (const char* bad : {"2024-04", "2024-xx-01", "yesterday", ""}) {
    EXPECT_THROW(AnalyticsDao::dayDiff(QString::fromLatin1(bad), QStringLiteral("2024-04-02")), std::invalid_argument)
        << bad;
  }
}

// A gap is the distance between neighbouring listening days, so it takes two of them: none or one
// gives 0. The days 1, 2 and 6 March lie 1 and 4 days apart, hence 4. Had the unplayed session of
// 20 March counted, the gap would be 14.
TEST_F(Aggregates, GapsBetweenListeningDays) {
  EXPECT_EQ(await(analytics.longestSessionGapDays()), 0);
  EXPECT_EQ(await(analytics.daysSinceLastListeningDay()), 0);
  listenOn({QDate(2024, 3, 1)});
  EXPECT_EQ(await(analytics.longestSessionGapDays()), 0);
  listenOn({QDate(2024, 3, 2), QDate(2024, 3, 6)});
  addSession(QStringLiteral("silent"), local(QDate(2024, 3, 20)), 0);  // not a listening day
  EXPECT_EQ(await(analytics.longestSessionGapDays()), 4);
  EXPECT_EQ(await(analytics.daysSinceLastListeningDay()), 27);  // 6 March to 2 April
}

// The search looks at days before today. With today alone there is no such day and the answer is
// 0, the same as for an empty table.
TEST_F(Aggregates, DaysSinceTheLastListeningDayLeavesTodayOut) {
  listenOn({QDate(2024, 4, 2)});
  EXPECT_EQ(await(analytics.daysSinceLastListeningDay()), 0);  // only today
  listenOn({QDate(2024, 4, 1)});
  EXPECT_EQ(await(analytics.daysSinceLastListeningDay()), 1);
  // Moving the clock to 3 April turns 2 April into an earlier day, so the distance is measured
  // from there.
  AnalyticsDao tomorrow = analyticsAt(local(QDate(2024, 4, 3), QTime(0, 30)));
  EXPECT_EQ(await(tomorrow.daysSinceLastListeningDay()), 1);  // today has no session
}

// Despite the method's name, the argument is the daily word goal; the span is fixed at seven days
// ending today. With 1 word on 30 March and 5 on the others, a goal of 1 is met and a goal of 2 is
// not.
TEST_F(Aggregates, DailyGoalNeedsEachOfTheLastSevenDays) {
  for (const QDate& d : daysFrom(QDate(2024, 3, 27), QDate(2024, 4, 2))) {
    await(analytics.addToDailyWords(d.toString(Qt::ISODate), {d == QDate(2024, 3, 30) ? 1 : 5, 0, 0, 0}));
  }
  EXPECT_FALSE(await(analytics.dailyGoalMetLastNDays(0)));
  EXPECT_FALSE(await(analytics.dailyGoalMetLastNDays(-1)));
  // NaN compares false with every number, so a check for a goal of zero or less alone would let it
  // through.
  EXPECT_FALSE(await(analytics.dailyGoalMetLastNDays(std::nan(""))));
  EXPECT_TRUE(await(analytics.dailyGoalMetLastNDays(1)));
  EXPECT_FALSE(await(analytics.dailyGoalMetLastNDays(2)));
  // A day without a row counts as missed, even for the lowest goal tested here.
  exec(QStringLiteral("DELETE FROM daily_word_stats WHERE date = '2024-03-27'"));  // six days before today
  EXPECT_FALSE(await(analytics.dailyGoalMetLastNDays(1)));
}

// The borders are local midnights. "newyear" is still 23:00 on 31 December in UTC, yet it belongs
// to 2024, together with "deleted", "sunday" and "monday". The week begins on Monday 1 April at
// 00:00, so "sunday", one minute earlier, is left out and 1 remains.
TEST_F(Aggregates, FinishedBooksByLocalYearAndWeek) {
  addBook(QStringLiteral("eve"), local(QDate(2023, 12, 31), QTime(23, 59)));
  addBook(QStringLiteral("newyear"), local(QDate(2024, 1, 1), QTime(0, 0)));
  addBook(QStringLiteral("deleted"), local(QDate(2024, 3, 1)), std::nullopt, true);
  addBook(QStringLiteral("sunday"), local(QDate(2024, 3, 31), QTime(23, 59)));
  addBook(QStringLiteral("monday"), local(QDate(2024, 4, 1), QTime(0, 0)));
  addBook(QStringLiteral("unfinished"), std::nullopt);
  EXPECT_EQ(await(analytics.historicalYearlyBooksCompletedForYear(2023)), 1);
  EXPECT_EQ(await(analytics.historicalYearlyBooksCompletedForYear(2024)), 4);  // soft-deleted ones count
  EXPECT_EQ(await(analytics.historicalYearlyBooksCompletedForYear(2025)), 0);
  EXPECT_EQ(await(analytics.historicalWeeklyBooksCompleted()), 1);
}

// The first block shows that empty tables give 0, although SQL's MAX and SUM over no rows are
// NULL.
TEST_F(Aggregates, SumsCountsAndGenres) {
  EXPECT_EQ(await(analytics.maxDailyMinutesListened()), 0);
  EXPECT_EQ(await(analytics.totalListenedMs()), 0);
  EXPECT_EQ(await(analytics.totalWordsAllTime()), 0);
  EXPECT_EQ(await(analytics.totalCheckpointsCount()), 0);
  EXPECT_EQ(await(analytics.historicalDistinctGenresPlayedCount()), 0);

  await(analytics.addToDailyWords(QStringLiteral("2024-04-01"), {300, 0, 0, 45}));
  await(analytics.addToDailyWords(QStringLiteral("2024-04-02"), {200, 0, 0, 30}));
  addBook(QStringLiteral("a"), std::nullopt, QStringLiteral("Mystery"));
  addBook(QStringLiteral("b"), std::nullopt, QStringLiteral("Mystery"));
  addBook(QStringLiteral("c"), std::nullopt, QStringLiteral("Poetry"), true);  // soft-deleted: counts
  addBook(QStringLiteral("d"), std::nullopt, QStringLiteral(""));
  addBook(QStringLiteral("e"), std::nullopt, QStringLiteral("History"));
  addSession(QStringLiteral("sa"), fixedNow(), 1'000, QStringLiteral("a"));
  addSession(QStringLiteral("sb"), fixedNow(), 2'000, QStringLiteral("b"));
  addSession(QStringLiteral("sc"), fixedNow(), 3'000, QStringLiteral("c"));
  addSession(QStringLiteral("sd"), fixedNow(), 4'000, QStringLiteral("d"));
  addSession(QStringLiteral("se"), fixedNow(), 0, QStringLiteral("e"));  // never played
  // Both checkpoints belong to the same book and session, so a count of 2 shows that rows are
  // counted, not sessions.
  exec(QStringLiteral("INSERT INTO comprehension_checkpoints(id, book_id, session_id, asked_at, section_start_ms, "
                      "section_end_ms) VALUES('k1', 'a', 'sa', 0, 0, 1), ('k2', 'a', 'sa', 0, 1, 2)"));
  // This is the best single day, 45, and not the sum of 75.
  EXPECT_EQ(await(analytics.maxDailyMinutesListened()), 45);
  EXPECT_EQ(await(analytics.totalListenedMs()), 10'000);
  EXPECT_EQ(await(analytics.totalWordsAllTime()), 500);
  EXPECT_EQ(await(analytics.totalCheckpointsCount()), 2);
  // Mystery counts once for its two books, and Poetry counts although its book is soft-deleted.
  // The empty genre and History, whose session has no played time, are left out.
  EXPECT_EQ(await(analytics.historicalDistinctGenresPlayedCount()), 2);
}

}  // namespace
}  // namespace vn::db
