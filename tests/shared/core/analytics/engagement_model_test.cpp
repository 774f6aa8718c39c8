// The engagement model: curve caps and shapes, the score with missing
// drivers, levels and the weakest driver.
#include <gtest/gtest.h>

#include <cmath>

#include "shared/core/analytics/engagement_model.h"

namespace vn::analytics {
namespace {

// Checks the curves one by one, then the score built from them, then the step from shown score to
// level. allAtOne() sets the inputs so that the drivers reach 1, and a score case takes optional
// inputs away from it, so a lower result comes from the missing drivers alone. A missing driver is
// not the same as a present one that scores 0: it leaves the total weight and lowers the score by
// a factor.
EngagementInputs allAtOne() {
  EngagementInputs in;
  in.wordsLast7Days = 125;
  in.weeklyWordTarget = 100;
  in.readAlongShare = 0.6;
  in.bookProgress = 1.5;
  in.rhythmCredit = 20;
  in.streakDays = 60;
  in.reflectionDays = 8;
  return in;
}

TEST(EngagementModel, CurvesReachOneAtTheirCapsAndFollowTheirExponents) {
  EXPECT_DOUBLE_EQ(EngagementCurves::listening(125, 100), 1.0);
  EXPECT_DOUBLE_EQ(EngagementCurves::listening(500, 100), 1.0);
  EXPECT_DOUBLE_EQ(EngagementCurves::listening(100, 0), 0.0) << "a target of 0 is no division";
  EXPECT_DOUBLE_EQ(EngagementCurves::listening(0, 100), 0.0);
  // The cap lies at 1.25 times the target: 0.625 / 1.25 = 0.5, which is then raised to 0.7.
  EXPECT_NEAR(EngagementCurves::listening(625, 1000), std::pow(0.5, 0.7), 1e-12);
  EXPECT_DOUBLE_EQ(EngagementCurves::readAlong(0.6), 1.0);
  EXPECT_NEAR(EngagementCurves::readAlong(0.3), std::pow(0.5, 0.8), 1e-12);
  EXPECT_DOUBLE_EQ(EngagementCurves::progress(2.0), 1.0);
  EXPECT_NEAR(EngagementCurves::progress(0.75), std::pow(0.5, 0.75), 1e-12);
  EXPECT_DOUBLE_EQ(EngagementCurves::rhythm(20), 1.0);
  EXPECT_NEAR(EngagementCurves::rhythm(10), std::pow(0.5, 0.8), 1e-12);
  EXPECT_DOUBLE_EQ(EngagementCurves::streak(15), 0.5);
  EXPECT_DOUBLE_EQ(EngagementCurves::streak(90), 1.0);
  EXPECT_DOUBLE_EQ(EngagementCurves::streak(-3), 0.0);
  EXPECT_DOUBLE_EQ(EngagementCurves::reflection(8), 1.0);
  EXPECT_NEAR(EngagementCurves::reflection(4), std::pow(0.5, 0.6), 1e-12);
}

TEST(EngagementModel, TheScoreWeighsTheDriversAndMissingOnesCostHalfAPercentEach) {
  const EngagementResult zero = computeEngagement({});
  EXPECT_EQ(zero.raw, 0);
  EXPECT_EQ(zero.shown, 0);
  EXPECT_EQ(zero.level.number, 1);
  EXPECT_EQ(zero.pointsToNext, 20);
  EXPECT_EQ(zero.weakest, EngagementDriver::listening);
  EXPECT_EQ(zero.driverCount, 4);
  EXPECT_FALSE(zero.drivers.at(EngagementDriver::readAlong));

  const EngagementResult full = computeEngagement(allAtOne());
  EXPECT_DOUBLE_EQ(full.raw, 100);
  EXPECT_EQ(full.level.number, 5);
  // The top level has no next one, so the points to it are empty and not 0.
  EXPECT_FALSE(full.pointsToNext);
  EXPECT_EQ(full.driverCount, 6);
  EXPECT_EQ(full.weakest, EngagementDriver::listening) << "every cost is 0: the first driver";

  EngagementInputs four = allAtOne();
  four.readAlongShare.reset();
  four.reflectionDays.reset();
  // The missing drivers weigh 20 + 10 = 30, and each point of missing weight takes half a percent:
  // 1 - 30 * 0.005 = 0.85. The rest is at its best, so 100 becomes 85.
  const EngagementResult capped = computeEngagement(four);
  EXPECT_DOUBLE_EQ(capped.raw, 85);
  EXPECT_EQ(capped.level.number, 5);
  EXPECT_EQ(capped.weakest, EngagementDriver::readAlong) << "20 beats the 10 of reflection";

  // Only the streak earns points here: 5 of 70 is about 7.14 of 100, and times 0.85 about 6.07.
  EngagementInputs half;
  half.wordsLast7Days = 0;
  half.weeklyWordTarget = 21'000;
  half.streakDays = 15;  // 0.5 of weight 10 over 70 present, times 0.85
  EXPECT_NEAR(computeEngagement(half).raw, 5.0 * 100 / 70 * 0.85, 1e-9);
}

TEST(EngagementModel, LevelsCoverTheShownScores) {
  // The pairs stand on both sides of the bounds at 20 and 80. Scores outside 0 to 100 get the
  // nearest level: -5 gives 1 and 140 gives 5.
  struct Case {
    int shown, level;
  } cases[] = {{-5, 1}, {19, 1}, {20, 2}, {79, 4}, {80, 5}, {140, 5}};
  for (const Case& c : cases) EXPECT_EQ(levelForShown(c.shown).number, c.level) << c.shown;
  EXPECT_EQ(toString(EngagementDriver::readAlong), QStringLiteral("EngagementDriver.readAlong"));
}

}  // namespace
}  // namespace vn::analytics
