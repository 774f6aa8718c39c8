// The engagement curves, score and level.
#include "shared/core/analytics/engagement_model.h"

#include <algorithm>
#include <cmath>

namespace vn::analytics {

namespace {

// Ordered by rising minimum, with level n at index n - 1; levelForShown and pointsToNext both
// depend on that.
constexpr std::array<EngagementLevel, 5> kLevels = {
    EngagementLevel{1, 0, 19}, EngagementLevel{2, 20, 39}, EngagementLevel{3, 40, 59}, EngagementLevel{4, 60, 79},
    EngagementLevel{5, 80, 100}};
constexpr double kMissingWeightCost = 0.5;  // per cent of the score per missing weight point
constexpr double kFullStreakDays = 60;

// Clamps to 0..cap, divides by the cap and raises to the exponent.
double power(double value, double cap, double exponent) {
  // Infinity becomes 0 as well as NaN, so a broken measure scores nothing instead of full marks.
  if (!std::isfinite(value)) value = 0;
  const double base = std::clamp(value, 0.0, cap) / cap;
  if (base <= 0) return 0;
  if (base >= 1) return 1;
  return std::pow(base, exponent);
}

}  // namespace

// The weights are 25, 20, 20, 15, 10 and 10. computeEngagement takes the missing weight as per
// cent, so a change must keep the sum at 100.
int engagementWeight(EngagementDriver driver) {
  switch (driver) {
    case EngagementDriver::listening:
      return 25;
    case EngagementDriver::readAlong:
    case EngagementDriver::progress:
      return 20;
    case EngagementDriver::rhythm:
      return 15;
    case EngagementDriver::streak:
    case EngagementDriver::reflection:
      return 10;
  }
  return 0;
}

QString toString(EngagementDriver driver) {
  // Indexed by the enum's numeric value, so the names must stay in the order of its declaration.
  static const char* const names[] = {"listening", "readAlong", "progress", "rhythm", "streak", "reflection"};
  return QStringLiteral("EngagementDriver.") + QLatin1String(names[static_cast<int>(driver)]);
}

double EngagementCurves::listening(qint64 words, qint64 target) {
  if (target < 1 || words < 1) return 0;
  // The curve is full only at 1.25 times the target: with a target of 1000 words, 1250 give 1,
  // while 1000 give 0.8 to the power 0.7, about 0.86.
  return power(static_cast<double>(words) / static_cast<double>(target), 1.25, 0.7);
}
double EngagementCurves::readAlong(double share) { return power(share, 0.6, 0.8); }
double EngagementCurves::progress(double booksWorth) { return power(booksWorth, 1.5, 0.75); }
double EngagementCurves::rhythm(double credit) { return power(credit, 20, 0.8); }
double EngagementCurves::streak(qint64 days) {
  // The square root rewards early days most: 15 of 60 days already give 0.5.
  return std::sqrt(std::clamp(static_cast<double>(days), 0.0, kFullStreakDays) / kFullStreakDays);
}
double EngagementCurves::reflection(qint64 days) { return power(static_cast<double>(days), 8, 0.6); }

EngagementLevel levelForShown(int shown) {
  const int score = std::clamp(shown, 0, 100);
  EngagementLevel level = kLevels.front();
  // The last level whose minimum is reached wins; the maximum is not consulted.
  for (const EngagementLevel& l : kLevels) {
    if (l.min <= score) level = l;
  }
  return level;
}

EngagementResult computeEngagement(const EngagementInputs& in) {
  EngagementResult r;
  r.drivers[EngagementDriver::listening] = EngagementCurves::listening(in.wordsLast7Days, in.weeklyWordTarget);
  r.drivers[EngagementDriver::readAlong] =
      in.readAlongShare ? std::optional<double>(EngagementCurves::readAlong(*in.readAlongShare)) : std::nullopt;
  r.drivers[EngagementDriver::progress] = EngagementCurves::progress(in.bookProgress);
  r.drivers[EngagementDriver::rhythm] = EngagementCurves::rhythm(in.rhythmCredit);
  r.drivers[EngagementDriver::streak] = EngagementCurves::streak(in.streakDays);
  r.drivers[EngagementDriver::reflection] =
      in.reflectionDays ? std::optional<double>(EngagementCurves::reflection(*in.reflectionDays)) : std::nullopt;

  double present = 0, sum = 0, missing = 0;
  // Starting below zero makes the first driver count even at no cost, so with all six at 1 the
  // weakest is listening.
  double worst = -1;
  for (EngagementDriver d : kEngagementDrivers) {
    const double w = engagementWeight(d);
    const std::optional<double>& v = r.drivers[d];
    if (v) {
      present += w;
      sum += w * *v;
      ++r.driverCount;
    } else {
      missing += w;
    }
    // Ties go to the earlier driver.
    const double cost = w * (1 - v.value_or(0));
    if (cost > worst) {
      worst = cost;
      r.weakest = d;
    }
  }
  // The base averages only the drivers present, then each missing weight point takes off half a
  // per cent. Without readAlong and reflection, 30 points are missing, so full marks elsewhere
  // give 100 * 0.85 = 85.
  const double base = present != 0 ? sum * 100 / present : 0;
  r.raw = std::clamp(base * (1 - missing * kMissingWeightCost / 100), 0.0, 100.0);
  r.shown = std::clamp(static_cast<int>(std::llround(r.raw)), 0, 100);
  r.level = levelForShown(r.shown);
  // The level number, counted from 1, is the index of the next level: 45 shown is level 3, index 3
  // starts at 60, and 15 points remain.
  if (r.level.number != 5) r.pointsToNext = kLevels[static_cast<size_t>(r.level.number)].min - r.shown;
  return r;
}

}  // namespace vn::analytics
