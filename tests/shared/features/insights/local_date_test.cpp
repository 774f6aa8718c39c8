// Local dates, ranges and week starts, and the local day arithmetic across
// offset changes.
#include <gtest/gtest.h>

#include <QLocale>

#include "shared/features/insights/zone_math.h"
#include "tests/support/scoped_time_zone.h"

namespace vn::insights {
namespace {

// Checks the calendar types and the zone arithmetic that the insights queries rest on. The first
// half works on plain dates: parsing, month and week steps, ranges with the period before them,
// and the first weekday of a locale. The second half turns local days into UTC seconds and back
// through ZoneMath, using real zone rules set for the process or a scripted StepZone, and ends
// with the SQL text that applies the same offsets inside a query.
LocalDate d(int y, int m, int day) { return {y, m, day}; }

TEST(LocalDateTest, ParsesFormatsAndSteps) {
  EXPECT_EQ(LocalDate::parse(QStringLiteral("2024-1-5")), d(2024, 1, 5));
  EXPECT_EQ(LocalDate::parse(QStringLiteral("2024-1-5")).iso(), QStringLiteral("2024-01-05"));
  // Too few parts, the wrong separator, a leading minus and too many parts. The message is checked
  // as well as the type, hence the try block; ADD_FAILURE is reached only when parse returns.
  for (const char* bad : {"2024-01", "2024/01/05", "-2024-01-05", "2024-01-05-1"}) {
    try {
      LocalDate::parse(QString::fromLatin1(bad));
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Not a YYYY-MM-DD date"))) << bad;
    }
  }
  EXPECT_THROW(LocalDate::parse(QStringLiteral("2024-xx-05")), std::invalid_argument);
  // A day that the target month lacks is pulled back to that month's last day: 31 January plus one
  // month is 29 February in a leap year.
  EXPECT_EQ(d(2024, 1, 31).addMonths(1), d(2024, 2, 29));
  EXPECT_EQ(d(2023, 3, 31).addMonths(-1), d(2023, 2, 28));
  EXPECT_EQ(d(2024, 12, 31).addDays(1), d(2025, 1, 1));
  EXPECT_EQ(d(2024, 6, 8).startOfWeek(7), d(2024, 6, 2)) << "a Saturday: the Sunday before";
  EXPECT_EQ(d(2024, 6, 9).startOfWeek(7), d(2024, 6, 9)) << "a Sunday is its own week's start";
  // Weekdays run from 1 for Monday to 7 for Sunday. With Monday first, Sunday 9 June is the last
  // day of its week, so the start lies six days back.
  EXPECT_EQ(d(2024, 6, 9).startOfWeek(1), d(2024, 6, 3));
  EXPECT_EQ(d(2024, 2, 28).daysUntil(d(2024, 3, 1)), 2);
  // Reads the date's midnight as if it were UTC, with no zone involved. The zone tests below use
  // it as their base and add or subtract the offset.
  EXPECT_EQ(d(1970, 1, 2).wallSeconds(), 86'400);
}

TEST(LocalDateTest, RangesResolveToInclusiveDatesWithThePeriodBefore) {
  // Both ends count: 4 to 10 March is seven days, and the period before is the seven days that end
  // on 3 March.
  const ResolvedRange week = resolve(TimeRange::last7Days(), std::nullopt, d(2025, 3, 10));
  EXPECT_EQ(week.toString(), QStringLiteral("2025-03-04..2025-03-10"));
  ASSERT_TRUE(week.previous);
  EXPECT_EQ(week.previous->toString(), QStringLiteral("2025-02-25..2025-03-03"));
  // Ending on a leap day, the range starts on 1 March, so the two periods meet without a gap or a
  // shared day.
  const ResolvedRange year = resolve(TimeRange::last12Months(), std::nullopt, d(2024, 2, 29));
  EXPECT_EQ(year.toString(), QStringLiteral("2023-03-01..2024-02-29"));
  EXPECT_EQ(year.previous->toString(), QStringLiteral("2022-03-01..2023-02-28"));
  const ResolvedRange month = resolve(TimeRange::last30Days(), std::nullopt, d(2025, 3, 10));
  // 29 days apart means 30 days with both ends counted.
  EXPECT_EQ(month.start.daysUntil(month.end), 29);
  EXPECT_EQ(month.previous->start.daysUntil(month.previous->end), 29);
  EXPECT_EQ(resolve(TimeRange::all(), d(2024, 5, 1), d(2025, 3, 10)).toString(), QStringLiteral("2024-05-01..2025-03-10"));
  EXPECT_FALSE(resolve(TimeRange::all(), d(2024, 5, 1), d(2025, 3, 10)).previous);
  // With no first date to start from, the whole history is today alone.
  EXPECT_EQ(resolve(TimeRange::all(), std::nullopt, d(2025, 3, 10)).toString(), QStringLiteral("2025-03-10..2025-03-10"));
  EXPECT_EQ(resolve(TimeRange::all(), d(2026, 1, 1), d(2025, 3, 10)).toString(), QStringLiteral("2025-03-10..2025-03-10"))
      << "never starts after today";
  EXPECT_EQ(TimeRange::last7Days().toString(), QStringLiteral("TimeRange.last7Days"));
  EXPECT_EQ(TimeRange::custom(d(2024, 1, 1), d(2024, 1, 9)).toString(),
            QStringLiteral("TimeRange.custom(2024-01-01..2024-01-09)"));
  EXPECT_EQ(toString(TimeRangeKind::all), QStringLiteral("TimeRangeKind.all"));
}

TEST(LocalDateTest, WeekStartFollowsTheRegionOrTheLanguagesDefault) {
  // The region wins over the language: "en" alone gives Sunday, "en_GB" Monday. A region is also
  // found behind a script, as in "zh_Hant_TW". In a tag it must be upper case: "en-gb" gives the 7
  // of plain "en".
  struct Case {
    const char* tag;
    int first;
  } cases[] = {{"en", 7},    {"en_GB", 1}, {"ar", 6},         {"fa-IR", 6}, {"dv_MV", 5}, {"pt-PT", 7},
               {"zh", 1},    {"de", 1},    {"zh_Hant_TW", 7}, {"en-gb", 7}, {"he", 7},    {"de-AT", 1}};
  for (const Case& c : cases) EXPECT_EQ(WeekStart::forLocaleTag(QString::fromLatin1(c.tag)), c.first) << c.tag;
  EXPECT_EQ(WeekStart::forLocale(QLocale(QLocale::English, QLocale::UnitedKingdom)), 1);
  EXPECT_EQ(WeekStart::forLocale(QLocale(QLocale::English, QLocale::UnitedStates)), 7);
  EXPECT_EQ(WeekStart::forRegion(QString()), 1);
  // Unlike in a tag, a lower-case region is understood here; an empty one gives Monday.
  EXPECT_EQ(WeekStart::forRegion(QStringLiteral("us")), 7);
}

// Offsets that the test scripts: `before` until `changeAt`, then `after`.
class StepZone final : public InsightsTimeZone {
 public:
  StepZone(qint64 changeAt, int before, int after) : changeAt_(changeAt), before_(before), after_(after) {}
  // The second changeAt_ itself already has the new offset.
  int offsetSecondsAt(qint64 s) const override { return s < changeAt_ ? before_ : after_; }

 private:
  qint64 changeAt_;
  int before_, after_;
};

TEST(ZoneMathTest, DaysKeepTheirLengthAcrossOffsetChanges) {
  vn::test::ScopedTimeZone berlin{vn::test::kBerlinTz};
  const ZoneMath zone(SystemTimeZone::instance());
  // Elapsed seconds between two instants, so a day that loses an hour has 23 × 3,600 = 82,800 and
  // one that gains an hour 90,000.
  const auto length = [&](const LocalDate& day) { return zone.endOfDaySecExclusive(day) - zone.startOfDaySec(day); };
  EXPECT_EQ(length(d(2024, 3, 31)), 82'800);
  EXPECT_EQ(length(d(2024, 10, 27)), 90'000);
  EXPECT_EQ(length(d(2024, 6, 1)), 86'400);
  // Berlin is an hour ahead of UTC in winter, so its midnight falls at 23:00 UTC on the day
  // before.
  EXPECT_EQ(zone.startOfDaySec(d(2024, 1, 10)), d(2024, 1, 10).wallSeconds() - 3'600);
  // The start has to be the exact boundary: that second belongs to the day, the second before it
  // to the previous one.
  EXPECT_EQ(zone.localDateAt(zone.startOfDaySec(d(2024, 3, 31))), d(2024, 3, 31));
  EXPECT_EQ(zone.localDateAt(zone.startOfDaySec(d(2024, 3, 31)) - 1), d(2024, 3, 30));
}

TEST(ZoneMathTest, MidnightSkippedOrRepeatedGivesTheFirstInstantOfTheDay) {
  // Havana moves its clocks from 00:00 to 01:00 in March.
  vn::test::ScopedTimeZone havana{"CST5CDT,M3.2.0/0,M11.1.0/1"};
  const ZoneMath system(SystemTimeZone::instance());
  // 00:00 does not exist on this day, so the day begins at the first instant after the gap.
  const qint64 start = system.startOfDaySec(d(2024, 3, 10));
  EXPECT_EQ(start, d(2024, 3, 10).wallSeconds() + 5 * 3'600) << "01:00 CDT is 05:00 UTC";
  EXPECT_EQ(system.localDateAt(start - 1), d(2024, 3, 9));

  // A scripted zone whose clocks go back from 01:00 to 00:00: midnight comes twice; the earlier.
  const LocalDate day = d(2024, 11, 3);
  // The change comes at 00:00 UTC. Local midnight is first reached an hour earlier under the
  // +3,600 offset, then again at the change itself under offset 0.
  const ZoneMath repeated(std::make_shared<StepZone>(day.wallSeconds(), 3'600, 0));
  EXPECT_EQ(repeated.startOfDaySec(day), day.wallSeconds() - 3'600);
}

TEST(ZoneMathTest, LocalSecondsInSqlCarryOneBranchPerChange) {
  vn::test::ScopedTimeZone berlin{vn::test::kBerlinTz};
  const ZoneMath zone(SystemTimeZone::instance());
  const qint64 jan = zone.startOfDaySec(d(2024, 1, 10));
  // No change falls in these five days, so one constant is enough and no CASE is written.
  EXPECT_EQ(zone.sqlLocalSeconds(QStringLiteral("s.started_at"), jan, jan + 5 * 86'400),
            QStringLiteral("(s.started_at + 3600)"));
  const qint64 march = zone.startOfDaySec(d(2024, 3, 25));
  const qint64 april = zone.startOfDaySec(d(2024, 4, 5));
  // The span holds the change of 31 March, which splits it into a winter and a summer segment.
  const auto segments = zone.segments(march, april);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[1].offsetSec, 7'200);
  EXPECT_EQ(zone.localDateAt(segments[1].fromSec), d(2024, 3, 31));
  EXPECT_EQ(SystemTimeZone().offsetSecondsAt(segments[1].fromSec - 1), 3'600) << "the first second of the new offset";
  // The CASE compares the raw column with the UTC second of the change, before any offset is
  // added. A row at exactly that second takes the new offset.
  EXPECT_EQ(zone.sqlLocalSeconds(QStringLiteral("c"), march, april),
            QStringLiteral("(c + CASE WHEN c < %1 THEN 3600 ELSE 7200 END)").arg(segments[1].fromSec));

  // The ZoneMath built under Berlin is used again after the process zone changes, and has to
  // answer with New York's offset. One that kept Berlin's would give +3600.
  vn::test::ScopedTimeZone newYork{"EST5EDT,M3.2.0,M11.1.0"};
  const qint64 winter = d(2024, 1, 10).wallSeconds();
  EXPECT_EQ(zone.sqlLocalSeconds(QStringLiteral("s.started_at"), winter, winter + 86'400),
            QStringLiteral("(s.started_at + -18000)"));
}

}  // namespace
}  // namespace vn::insights
