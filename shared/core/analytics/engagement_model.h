// The engagement model: seven measures of recent listening turned into six
// driver values between 0 and 1, weighed into a score from 0 to 100 on one of
// five levels. Pure functions; the measuring lives with the database.
#pragma once

#include <QString>

#include <array>
#include <map>
#include <optional>

namespace vn::analytics {

enum class EngagementDriver { listening, readAlong, progress, rhythm, streak, reflection };
inline constexpr std::array<EngagementDriver, 6> kEngagementDrivers = {
    EngagementDriver::listening, EngagementDriver::readAlong, EngagementDriver::progress,
    EngagementDriver::rhythm,    EngagementDriver::streak,    EngagementDriver::reflection};

// The driver's weight; the six add up to 100.
int engagementWeight(EngagementDriver driver);
// "EngagementDriver.<name>"
QString toString(EngagementDriver driver);

struct EngagementInputs {
  qint64 wordsLast7Days = 0;
  qint64 weeklyWordTarget = 0;
  std::optional<double> readAlongShare;  // absent with too little to judge
  double bookProgress = 0;               // books' worth listened in 30 days
  double rhythmCredit = 0;               // per-day credits of 28 days
  qint64 streakDays = 0;
  std::optional<qint64> reflectionDays;  // absent without any for 60 days
  bool operator==(const EngagementInputs&) const = default;
};

struct EngagementLevel {
  int number = 1;  // 1 to 5
  int min = 0;
  int max = 19;
  bool operator==(const EngagementLevel&) const = default;
};

struct EngagementResult {
  std::map<EngagementDriver, std::optional<double>> drivers;  // all six, absent without input
  double raw = 0;                                               // 0 to 100, unrounded
  int shown = 0;
  EngagementLevel level;
  std::optional<int> pointsToNext;  // absent on level 5
  EngagementDriver weakest = EngagementDriver::listening;
  int driverCount = 0;
  bool operator==(const EngagementResult&) const = default;
};

// The response curves, each from 0 to 1.
struct EngagementCurves {
  static double listening(qint64 words, qint64 target);
  static double readAlong(double share);
  static double progress(double booksWorth);
  static double rhythm(double credit);
  static double streak(qint64 days);
  static double reflection(qint64 days);
};

EngagementLevel levelForShown(int shown);
EngagementResult computeEngagement(const EngagementInputs& inputs);

}  // namespace vn::analytics
