// The Archive value readers and the time-text lengths.
#include "shared/core/catalog/ia_values.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace vn::catalog {
namespace {

Json j(const char* text) { return Json::parse(text); }

TEST(IaValuesTest, TextsAndNumbersFromLooseValues) {
  // List entries are trimmed, blank ones dropped, and the rest joined with a comma; the number 3
  // is turned into text.
  EXPECT_EQ(iaToText(j(R"(["  A ", "", 3])")), "A, 3");
  EXPECT_EQ(iaToText(j(R"("   ")")), std::nullopt);
  EXPECT_EQ(iaToText(j("[]")), std::nullopt);
  EXPECT_EQ(iaToText(j("true")), "true");
  // Goes down into nested lists and takes the first text that is not blank.
  EXPECT_EQ(iaFirstText(j(R"([[], ["", " x "], "y"])")), "x");
  EXPECT_EQ(iaFirstText(j(R"([[""], ""])")), std::nullopt);
  EXPECT_EQ(iaToInt(j("4.9")), 4);
  EXPECT_EQ(iaToInt(j(R"("12")")), 12);
  EXPECT_EQ(iaToInt(j(R"(["", "7"])")), 7);
  // A JSON number is cut to a whole one, as 4.9 is above, but text must already be a whole number.
  EXPECT_EQ(iaToInt(j(R"("7.5")")), std::nullopt);
  EXPECT_EQ(iaToDouble(j(R"("4.5")")), 4.5);
  EXPECT_EQ(iaToDouble(j("3")), 3.0);
  EXPECT_EQ(iaToDouble(j(R"("n/a")")), std::nullopt);
  EXPECT_EQ(iaToDouble(j(R"("nan")")), std::nullopt);
  EXPECT_EQ(iaToMaps(j(R"([{"a":1}, 2, "t", {"b":2}])")).size(), 2u);
  // A lone object is not treated as a list of one.
  EXPECT_TRUE(iaToMaps(j(R"({"a":1})")).empty());
}

TEST(IaValuesTest, TimeTextLengths) {
  // Parts count from the right: 1:02:03 is 3600 + 120 + 3 = 3723. Fractions round, so 754.6 gives
  // 755. 300:00:00 would be 1,080,000 and is capped; -20 is raised to 0. An unreadable part before
  // the seconds counts as zero, but four parts are refused.
  const std::vector<std::pair<Json, std::optional<qint64>>> cases{
      {"1:02:03", 3723},     {"45:30", 2730},    {"754.6", 755},          {"12:34:56.5", 45297},
      {"abc", std::nullopt}, {"-20", 0},         {"300:00:00", 999'999},  {754.6, 755},
      {"", std::nullopt},    {nullptr, std::nullopt}, {"NaN", std::nullopt}, {"Infinity", std::nullopt},
      {"x:30", 30},          {"1:2:3:4", std::nullopt},
  };
  for (const auto& [value, length] : cases) EXPECT_EQ(timeTextLength(value), length) << value.dump();
}

}  // namespace
}  // namespace vn::catalog
