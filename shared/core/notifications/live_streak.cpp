// The live streak over the streak rules of the listening analytics.
#include "shared/core/notifications/live_streak.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"

namespace vn::notifications {

namespace {

// Reduces the listening totals per day to one snapshot of the streak. load reads the goal, totals
// and rest date and hands them to compute, which reads no database and takes the time as an
// argument. compute finds the last qualifying day, then asks the streak rules for the state today
// and, if the streak is broken, for the state on that last day. lostAt and lastRunId work from the
// finished snapshot.
std::optional<QDate> dateOfKey(const QString& key) {
  try {
    return analytics::streakDayFromKey(key);
  } catch (const std::invalid_argument&) {
    return std::nullopt;  // a key that names no date is no listening day
  }
}

}  // namespace

QCoro::Task<LiveStreak> LiveStreak::load(db::AppDatabase& database, QDateTime now) {
  // Arguments of awaited calls are named locals: GCC 12 destroys some
  // temporaries there twice.
  db::AnalyticsDao analytics(database);
  const QString goalType = QStringLiteral("words_daily");
  const std::optional<db::UserGoal> goal = co_await analytics.getGoal(goalType);
  // Without a stored goal the function gets nullopt, so the threshold for that case is decided
  // there and not here.
  const qint64 thresholdMs =
      analytics::streakThresholdMs(goal ? std::optional<double>(goal->targetValue) : std::nullopt);
  const analytics::DayTotals byDay = co_await analytics.listeningMsByDay();
  db::StreakDao streaks = database.streakDao();
  const std::optional<QDateTime> restDaysSince = co_await streaks.restDaysSince();
  co_return compute(byDay, now, restDaysSince, thresholdMs);
}

LiveStreak LiveStreak::compute(const analytics::DayTotals& listeningMsByDay, const QDateTime& now,
                               const std::optional<QDateTime>& restDaysSince, qint64 thresholdMs) {
  const QDateTime local = now.toLocalTime();
  const QDate today = local.date();
  std::optional<QDate> lastActive;
  for (const auto& [key, ms] : listeningMsByDay) {
    if (ms < thresholdMs) continue;
    const std::optional<QDate> day = dateOfKey(key);
    // Takes the maximum, so the order of the totals does not matter. Days after today are passed
    // over; a clock set back must not put the last active day in the future.
    if (day && *day <= today && (!lastActive || *day > *lastActive)) lastActive = day;
  }
  if (!lastActive) return LiveStreak{};

  // Only qualifying days that name a date take part in the walk.
  analytics::DayTotals days;
  // Filters on the key alone: days below the threshold stay in, and the streak rules receive
  // `thresholdMs` to judge them.
  for (const auto& [key, ms] : listeningMsByDay) {
    if (dateOfKey(key)) days.emplace(key, ms);
  }
  const analytics::StreakState state =
      analytics::streakStateFromDayMs(days, restDaysSince, thresholdMs, today.startOfDay());
  LiveStreak streak;
  streak.current = state.current;
  streak.todayDone = state.activeToday;
  streak.lastDay = lastActive;
  // A rest day after the last listening day moves `lastDay` on, which also delays lostAt. This
  // relies on the last element being the latest rest day.
  if (!state.restDays.empty() && state.restDays.back() > *lastActive) streak.lastDay = state.restDays.back();
  // A broken streak reports 0 for today, so the rules are asked again as of the last active day.
  // With listening on 1 to 5 March and today 9 March, the second call looks from 5 March, before
  // the gap.
  streak.lastRun = state.current >= 1
                       ? state.current
                       : analytics::streakStateFromDayMs(days, restDaysSince, thresholdMs, lastActive->startOfDay())
                             .current;
  return streak;
}

// With a last day of 5 March, the 6th gives 1 and is too early, since that day can still be used;
// the 7th gives 2 and counts as lost.
bool LiveStreak::lostAt(const QDateTime& now) const {
  return current < 1 && lastDay && lastRun >= 2 && lastDay->daysTo(now.toLocalTime().date()) >= 2;
}

// Does not depend on the current time, so repeated checks of the same broken run give the same id.
QString LiveStreak::lastRunId() const {
  const QString day = lastDay ? lastDay->toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("none");
  return day + u':' + QString::number(lastRun);
}

}  // namespace vn::notifications
