// LiveStreak: the user's listening streak as the streak rules see it at one
// moment: its length, whether today already counts, and the run it last had,
// so a broken streak can be named and told about once.
#pragma once

#include "shared/core/analytics/streak_calculator.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vn::db {
class AppDatabase;
}

namespace vn::notifications {

struct LiveStreak {
  int current = 0;
  bool todayDone = false;
  // `current` when it is 1 or more; otherwise the length of the run that ended.
  int lastRun = 0;
  // The last day that kept the streak alive: the last qualifying day, or the
  // last rest day used when that is later.
  std::optional<QDate> lastDay;

  bool operator==(const LiveStreak&) const = default;

  // The goal, the day totals and the rest date read from `database`.
  static QCoro::Task<LiveStreak> load(db::AppDatabase& database, QDateTime now);
  static LiveStreak compute(const analytics::DayTotals& listeningMsByDay, const QDateTime& now,
                            const std::optional<QDateTime>& restDaysSince, qint64 thresholdMs);

  // A run of two days or more broke: nothing kept it alive for at least two
  // calendar days before the date of `now`.
  bool lostAt(const QDateTime& now) const;
  // "2025-03-07:12" (last day, run length), "none:0" without a last day.
  QString lastRunId() const;
};

}  // namespace vn::notifications
