// The fixed-English formatting functions, case by case.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "desktop/ui/formatting/format.h"

namespace vn::formatting {
namespace {

// Duration counts microseconds. Rounding matters because 59.9 has no exact binary form, and
// truncating the product could lose a microsecond.
Duration sec(double s) { return Duration(static_cast<qint64>(std::llround(s * 1e6))); }

TEST(FormatTest, ClockLengthAndRemaining) {
  // The clock drops fractions of a second and shows hours only from 3600 on. The sign is kept even
  // when the digits are all zero, so -0.5 reads -0:00.
  const std::pair<double, const char*> clock[] = {{0, "0:00"},       {59.9, "0:59"},     {65, "1:05"},
                                                  {3600, "1:00:00"}, {3723, "1:02:03"}, {-65, "-1:05"},
                                                  {-0.5, "-0:00"},   {36000, "10:00:00"}};
  for (const auto& [s, text] : clock) EXPECT_EQ(formatClock(sec(s)), text) << s;

  // Below a minute the seconds are truncated; from there on the length is rounded to whole
  // minutes. 89 s is 1.48 min and gives 1m, 90 s gives 2m, 3599 s rounds to 60 min and so to 1h,
  // and 3630 s is 60.5 min, giving 1h 1m.
  const std::pair<double, const char*> length[] = {{45, "45s"},  {59.9, "59s"},  {60, "1m"},     {89, "1m"},
                                                   {90, "2m"},   {3599, "1h"},   {3630, "1h 1m"}, {7380, "2h 3m"},
                                                   {-5, "-5s"},  {0, "0s"}};
  for (const auto& [s, text] : length) EXPECT_EQ(formatLength(sec(s)), text) << s;
  EXPECT_EQ(formatRemaining(sec(125 * 60)), "2h 5m left");
}

TEST(FormatTest, PercentSpeedAndBytes) {
  // Halves round up, so 12.5 becomes 13, and values outside 0 to 1 are not clamped.
  const std::pair<double, const char*> percent[] = {{0.5, "50%"}, {0.125, "13%"}, {0.004, "0%"},
                                                    {1.0, "100%"}, {1.5, "150%"}, {-0.25, "-25%"}};
  for (const auto& [f, text] : percent) EXPECT_EQ(formatPercent(f), text) << f;

  // Two decimals at most, without trailing zeros. The double nearest to 1.005 lies slightly below
  // it, so it rounds to 1.00 and reads 1×.
  const std::pair<double, QString> speed[] = {{1.0, u"1×"_qs},  {1.25, u"1.25×"_qs}, {1.5, u"1.5×"_qs},
                                              {0.8, u"0.8×"_qs}, {2.0, u"2×"_qs},     {10.0, u"10×"_qs},
                                              {0.0, u"0×"_qs},   {0.125, u"0.13×"_qs}, {1.005, u"1×"_qs}};
  for (const auto& [x, text] : speed) EXPECT_EQ(formatSpeed(x), text) << x;

  // NaN and the infinities have fixed answers: no progress, and normal speed.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(formatPercent(bad), "0%");
    EXPECT_EQ(formatSpeed(bad), u"1×"_qs);
  }

  // Units are powers of 1024: 1,572,864 / 1,048,576 = 1.5. One byte below 1024³ is still told in
  // MB and rounds to 1024.0; the GB form starts exactly at 1024³.
  const std::pair<qint64, const char*> bytes[] = {{0, "0.0 MB"},
                                                  {1'572'864, "1.5 MB"},
                                                  {1'073'741'823, "1024.0 MB"},
                                                  {1'073'741'824, "1.00 GB"},
                                                  {3'221'225'472, "3.00 GB"}};
  for (const auto& [n, text] : bytes) EXPECT_EQ(formatBytes(n), text) << n;
}

TEST(FormatTest, GreetingBoundaries) {
  // Rows come in pairs around 5, 12, 17 and 22 o'clock: the last minute before the hour keeps the
  // old greeting and the hour itself starts the new one. Night runs on across midnight.
  const std::tuple<int, int, const char*> rows[] = {
      {4, 59, "Good night"},      {5, 0, "Good morning"},    {11, 59, "Good morning"}, {12, 0, "Good afternoon"},
      {16, 59, "Good afternoon"}, {17, 0, "Good evening"},   {21, 59, "Good evening"}, {22, 0, "Good night"},
      {0, 0, "Good night"}};
  for (const auto& [h, m, text] : rows)
    EXPECT_EQ(greetingFor(QDateTime(QDate(2026, 3, 1), QTime(h, m))), text) << h << ":" << m;
}

}  // namespace
}  // namespace vn::formatting
