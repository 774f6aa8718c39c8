// The streak rules: threshold, the day walk with rest days, day keys and the
// week strip, in a zone with summer time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shared/core/analytics/streak_calculator.h"
#include "tests/support/scoped_time_zone.h"

namespace vn::analytics {
namespace {

constexpr qint64 kThreshold = 180'000;

// Day 1 of the numbered days the cases use: Monday 2024-03-18; day 14 is the
// spring change to summer time in central Europe.
const QDate kDay1(2024, 3, 18);

QDate day(int n) { return kDay1.addDays(n - 1); }
QString key(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
QDateTime noonOf(const QDate& d) { return QDateTime(d, QTime(12, 0), Qt::LocalTime); }

DayTotals activeOn(std::initializer_list<int> days, qint64 ms = kThreshold) {
  DayTotals totals;
  for (int n : days) totals[key(day(n))] = ms;
  return totals;
}

class StreakCalculator : public ::testing::Test {
 protected:
  test::ScopedTimeZone zone{test::kBerlinTz};
};

TEST_F(StreakCalculator, ThresholdFollowsTheDailyWordsTarget) {
  struct Case {
    std::optional<double> target;
    qint64 ms;
  } cases[] = {
      {4500.0, 1'800'000},
      {0.0, 180'000},
      {-5.0, 180'000},
      {std::nan(""), 180'000},
      {std::nullopt, 180'000},
      {std::numeric_limits<double>::infinity(), 180'000},
      {1.00125, 401},  // 400.5 rounds away from zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(streakThresholdMs(c.target), c.ms) << (c.target ? *c.target : -1.0);
  }
}

TEST_F(StreakCalculator, DayKeysNameLocalDates) {
  EXPECT_EQ(streakDayFromKey(QStringLiteral("2024-03-31")), QDate(2024, 3, 31));
  EXPECT_EQ(streakDayFromKey(QStringLiteral("999-01-02")), QDate(999, 1, 2));
  for (const char* bad : {"2024-03", "2024-03-xx", "", "2024-02-30", "2024-03-01-02"}) {
    EXPECT_THROW(streakDayFromKey(QString::fromLatin1(bad)), std::invalid_argument) << bad;
  }
}

TEST_F(StreakCalculator, NoActiveDaysGivesTheEmptyState) {
  const QDate today = day(10);
  StreakState restYesterday = streakStateFromDayMs({}, noonOf(day(9)), kThreshold, noonOf(today));
  EXPECT_EQ(restYesterday, (StreakState{0, 0, 1, {}, false, false}));
  StreakState restTomorrow = streakStateFromDayMs({}, noonOf(day(11)), kThreshold, noonOf(today));
  EXPECT_EQ(restTomorrow.restTokens, 0);
  // Only days after today: ignored.
  StreakState future = streakStateFromDayMs(activeOn({11, 12}), std::nullopt, kThreshold, noonOf(today));
  EXPECT_EQ(future, StreakState{});
}

TEST_F(StreakCalculator, RestTokensBridgeMissedDays) {
  const std::optional<QDateTime> rest = noonOf(day(1));
  // Days 1-7 active, day 8 missed, day 9 active.
  StreakState bridged =
      streakStateFromDayMs(activeOn({1, 2, 3, 4, 5, 6, 7, 9}), rest, kThreshold, noonOf(day(9)));
  EXPECT_EQ(bridged, (StreakState{8, 8, 1, {day(8)}, true, false}));

  // Days 1-3 active, 4 and 5 missed, today day 6 not yet listened.
  StreakState broken = streakStateFromDayMs(activeOn({1, 2, 3}), rest, kThreshold, noonOf(day(6)));
  EXPECT_EQ(broken, (StreakState{0, 3, 0, {day(4)}, false, false}));

  // As before but day 5 active: an open today keeps the run and puts it at risk.
  StreakState open = streakStateFromDayMs(activeOn({1, 2, 3, 5}), rest, kThreshold, noonOf(day(6)));
  EXPECT_EQ(open, (StreakState{4, 4, 0, {day(4)}, false, true}));
  StreakState ended = streakStateFromDayMs(activeOn({1, 2, 3, 5}), rest, kThreshold, noonOf(day(6)), true);
  EXPECT_EQ(ended, (StreakState{0, 4, 0, {day(4)}, false, false}));
}

TEST_F(StreakCalculator, TokensAreCappedAtTwoAndNotGivenBeforeTheRestStart) {
  DayTotals fourteen;
  for (int n = 1; n <= 14; ++n) fourteen[key(day(n))] = kThreshold;
  EXPECT_EQ(streakStateFromDayMs(fourteen, noonOf(day(1)), kThreshold, noonOf(day(1))).restTokens, 1);
  EXPECT_EQ(streakStateFromDayMs(fourteen, noonOf(day(1)), kThreshold, noonOf(day(7))).restTokens, 2);
  EXPECT_EQ(streakStateFromDayMs(fourteen, noonOf(day(1)), kThreshold, noonOf(day(14))).restTokens, 2);
  // Without a rest start every missed day breaks the streak.
  StreakState noRest = streakStateFromDayMs(activeOn({1, 2, 4}), std::nullopt, kThreshold, noonOf(day(4)));
  EXPECT_EQ(noRest, (StreakState{1, 2, 0, {}, true, false}));
}

TEST_F(StreakCalculator, ADayAtTheThresholdCountsAndOneBelowDoesNot) {
  DayTotals totals{{key(day(1)), kThreshold}, {key(day(2)), kThreshold - 1}};
  EXPECT_EQ(streakStateFromDayMs(totals, std::nullopt, kThreshold, noonOf(day(1))).current, 1);
  EXPECT_EQ(streakStateFromDayMs(totals, std::nullopt, kThreshold, noonOf(day(2)), true).current, 0);
  const auto marks = weekMarks(totals, StreakState{}, kThreshold, day(1));
  EXPECT_EQ(marks[0], DayMark::active);
  EXPECT_EQ(marks[1], DayMark::none);
}

TEST_F(StreakCalculator, RunsAcrossBothSummerTimeChanges) {
  // 2024-03-31 has 23 hours and 2024-10-27 has 25 in this zone: each is one day.
  DayTotals spring;
  for (QDate d(2024, 3, 28); d <= QDate(2024, 4, 2); d = d.addDays(1)) spring[key(d)] = kThreshold;
  const QDateTime lateEvening(QDate(2024, 4, 2), QTime(23, 30), Qt::LocalTime);
  EXPECT_EQ(streakStateFromDayMs(spring, std::nullopt, kThreshold, lateEvening).current, 6);
  DayTotals autumn;
  for (QDate d(2024, 10, 25); d <= QDate(2024, 10, 29); d = d.addDays(1)) autumn[key(d)] = kThreshold;
  const QDateTime justAfterMidnight(QDate(2024, 10, 29), QTime(0, 5), Qt::LocalTime);
  EXPECT_EQ(streakStateFromDayMs(autumn, std::nullopt, kThreshold, justAfterMidnight).current, 5);
}

TEST_F(StreakCalculator, MalformedActiveKeyFails) {
  DayTotals totals{{QStringLiteral("not-a-day"), kThreshold}};
  EXPECT_THROW(streakStateFromDayMs(totals, std::nullopt, kThreshold, noonOf(day(1))), std::invalid_argument);
  // Below the threshold the key is never read as a day.
  totals[QStringLiteral("not-a-day")] = 1;
  EXPECT_NO_THROW(streakStateFromDayMs(totals, std::nullopt, kThreshold, noonOf(day(1))));
}

TEST_F(StreakCalculator, WeekMarksTestTheThresholdThenTheRestDays) {
  // Monday day 1 to Sunday day 7; day 3 both active and listed as rest; day 4 rest.
  StreakState state;
  state.restDays = {day(3), day(4)};
  const auto marks = weekMarks(activeOn({1, 3, 5}), state, kThreshold, day(1));
  const std::vector<DayMark> expected{DayMark::active, DayMark::none, DayMark::active, DayMark::rest,
                                      DayMark::active, DayMark::none, DayMark::none};
  EXPECT_EQ(marks, expected);
}

TEST_F(StreakCalculator, WeekMarksCrossMonthAndYearEnds) {
  DayTotals totals{{QStringLiteral("2024-12-31"), kThreshold}, {QStringLiteral("2025-01-01"), kThreshold}};
  const auto marks = weekMarks(totals, StreakState{}, kThreshold, QDate(2024, 12, 30));
  ASSERT_EQ(marks.size(), 7u);
  EXPECT_EQ(marks[0], DayMark::none);
  EXPECT_EQ(marks[1], DayMark::active);
  EXPECT_EQ(marks[2], DayMark::active);
}

}  // namespace
}  // namespace vn::analytics
