// The listening streak: the daily threshold, the walk over active days that
// gives a StreakState (rest days bridged by rest tokens), and the marks of a
// week strip. Pure functions over local calendar dates.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace vn::analytics {

struct StreakState {
  int current = 0;             // the streak running on the evaluated day (0 when none)
  int best = 0;                // the highest value `current` reached during the walk
  int restTokens = 0;          // 0 to 2, left at the end of the walk
  std::vector<QDate> restDays; // days bridged by a rest token, ascending
  bool activeToday = false;    // the evaluated day itself is active
  bool atRisk = false;         // a streak runs, today is not yet active and not yet over
  bool operator==(const StreakState&) const = default;
};

enum class DayMark { active, rest, none };

// Listened milliseconds by day key ("YYYY-MM-DD").
using DayTotals = std::map<QString, qint64>;

// The listened milliseconds a day needs to count: the daily words target x 400
// (150 words a minute), rounded half away from zero, when the target is a number
// above 0; otherwise three minutes.
qint64 streakThresholdMs(std::optional<double> dailyWordsTarget);

// The local calendar date a day key names. Throws std::invalid_argument for a
// key that is not three "-"-separated integers naming a real date.
QDate streakDayFromKey(const QString& key);

// The day walk: the streak on `evaluatedDay` over the given active dates
// (duplicates and dates after it ignored), rest days applying from
// `restDaysSince` on. One rest token on the first walked date on or after it,
// one more at every seventh day of a run, at most two; a missed day with a
// token and a running streak is bridged. With `dayEnded` false an unlistened
// evaluated day neither breaks nor bridges the streak.
StreakState simulateStreak(const std::vector<QDate>& activeDays, const std::optional<QDate>& restDaysSince,
                           const QDate& evaluatedDay, bool dayEnded = false);

// The streak on the local date of `now`, from the days whose total reaches
// `thresholdMs`. Rest days apply from the local date of `restDaysSince` on.
// With `dayEnded` false an unlistened today neither breaks nor bridges the
// streak; with true it is judged like any past day.
StreakState streakStateFromDayMs(const DayTotals& msByDay, const std::optional<QDateTime>& restDaysSince,
                                 qint64 thresholdMs, const QDateTime& now, bool dayEnded = false);

// Seven marks for `firstDay` and the six days after it: active when the day's
// total reaches the threshold (a missing day counts 0), else rest when the
// state bridged it, else none. Keys are day keys as the analytics tables write them.
std::vector<DayMark> weekMarks(const DayTotals& msByDay, const StreakState& state, qint64 thresholdMs,
                               const QDate& firstDay);

}  // namespace vn::analytics
