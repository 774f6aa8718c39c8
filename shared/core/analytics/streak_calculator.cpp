// The streak walk and the week strip.
#include "shared/core/analytics/streak_calculator.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace vn::analytics {

namespace {

// Turns listening totals per day into a streak and a strip of seven marks. streakStateFromDayMs
// keeps the days that reach the threshold, parses their keys with streakDayFromKey and hands the
// dates to simulateStreak, which walks the calendar once up to today. weekMarks needs the
// StreakState of that walk, because a bridged day differs from a missed one only by being in
// restDays. Nothing is kept between calls, so both must be given the same threshold for the marks
// to agree with the streak.
constexpr qint64 kDefaultThresholdMs = 180'000;
constexpr double kMsPerWord = 400.0;
constexpr int kMaxRestTokens = 2;
constexpr int kDaysPerToken = 7;
constexpr int kWeekDays = 7;

}  // namespace

StreakState simulateStreak(const std::vector<QDate>& activeDays, const std::optional<QDate>& restFrom,
                           const QDate& today, bool dayEnded) {
  std::set<QDate> active;
  for (const QDate& d : activeDays) {
    if (d <= today) active.insert(d);
  }
  StreakState state;
  if (active.empty()) {
    // With no active day there is no walk, so the first token is granted here; a rest date still
    // to come gives none.
    state.restTokens = restFrom && *restFrom <= today ? 1 : 0;
    return state;
  }
  QDate start = *active.begin();
  if (restFrom && *restFrom < start) start = *restFrom;

  bool restStarted = false;
  // Calendar dates, so a daylight-saving change never skips or repeats a day.
  for (QDate day = start; day <= today; day = day.addDays(1)) {
    const bool restApplies = restFrom && day >= *restFrom;
    if (!restStarted && restApplies) {
      restStarted = true;
      state.restTokens = 1;
    }
    if (active.count(day)) {
      ++state.current;
      // Tokens come from active days only and stop at the cap: with rest days on from the first
      // day, seven active days in a row raise the count from 1 to 2, and the fourteenth leaves it
      // at 2.
      if (restApplies && state.current % kDaysPerToken == 0) {
        state.restTokens = std::min(state.restTokens + 1, kMaxRestTokens);
      }
      state.best = std::max(state.best, state.current);
      continue;
    }
    if (day == today && !dayEnded) continue;  // today is still open
    if (restApplies && state.restTokens > 0 && state.current > 0) {
      // Bridging holds the run without lengthening it. Three active days, one bridged, then four
      // active bring current to 7, while the tokens go 1, 0 and back to 1.
      state.restDays.push_back(day);
      --state.restTokens;
    } else {
      state.current = 0;
    }
  }
  state.activeToday = active.count(today) > 0;
  state.atRisk = !dayEnded && !state.activeToday && state.current > 0;
  return state;
}

qint64 streakThresholdMs(std::optional<double> dailyWordsTarget) {
  // NaN has to be turned away here, since converting it to an integer below would be undefined. A
  // target of 200 words gives 80,000 ms.
  if (!dailyWordsTarget || !std::isfinite(*dailyWordsTarget) || !(*dailyWordsTarget > 0)) return kDefaultThresholdMs;
  // Kept inside the integer range for absurdly large targets.
  const double ms = std::min(std::round(*dailyWordsTarget * kMsPerWord),
                             static_cast<double>(std::numeric_limits<qint64>::max() / 2));
  return static_cast<qint64>(ms);
}

QDate streakDayFromKey(const QString& key) {
  const QStringList parts = key.split(QLatin1Char('-'));
  if (parts.size() != 3) throw std::invalid_argument("Invalid day key: \"" + key.toStdString() + "\"");
  int fields[3] = {};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    fields[i] = parts[i].toInt(&ok);
    if (!ok) throw std::invalid_argument("Invalid day key: \"" + key.toStdString() + "\"");
  }
  const QDate date(fields[0], fields[1], fields[2]);
  if (!date.isValid()) throw std::invalid_argument("Invalid day key: \"" + key.toStdString() + "\"");
  return date;
}

StreakState streakStateFromDayMs(const DayTotals& msByDay, const std::optional<QDateTime>& restDaysSince,
                                 qint64 thresholdMs, const QDateTime& now, bool dayEnded) {
  std::vector<QDate> active;
  for (const auto& [key, ms] : msByDay) {
    // Only keys of days that reach the threshold are parsed, so a malformed key with a smaller
    // total goes unnoticed, while one with enough time throws to the caller.
    if (ms >= thresholdMs) active.push_back(streakDayFromKey(key));
  }
  std::optional<QDate> restFrom;
  if (restDaysSince) restFrom = restDaysSince->date();
  return simulateStreak(active, restFrom, now.date(), dayEnded);
}

std::vector<DayMark> weekMarks(const DayTotals& msByDay, const StreakState& state, qint64 thresholdMs,
                               const QDate& firstDay) {
  // The totals by date: a key that names no date can be no day's key.
  std::map<QDate, qint64> byDate;
  for (const auto& [key, ms] : msByDay) {
    try {
      // Keys may be unpadded, so 2024-01-05 and 2024-1-5 share one entry and the later in key
      // order wins.
      byDate[streakDayFromKey(key)] = ms;
    } catch (const std::invalid_argument&) {
    }
  }
  std::vector<DayMark> marks;
  marks.reserve(kWeekDays);
  for (int i = 0; i < kWeekDays; ++i) {
    const QDate day = firstDay.addDays(i);
    const auto found = byDate.find(day);
    const qint64 ms = found == byDate.end() ? 0 : found->second;
    // The total decides first. The walk ends at the evaluated day, so later days of the week are
    // not in restDays and come out as none unless their own total is enough.
    if (ms >= thresholdMs) {
      marks.push_back(DayMark::active);
    } else if (std::find(state.restDays.begin(), state.restDays.end(), day) != state.restDays.end()) {
      marks.push_back(DayMark::rest);
    } else {
      marks.push_back(DayMark::none);
    }
  }
  return marks;
}

}  // namespace vn::analytics
