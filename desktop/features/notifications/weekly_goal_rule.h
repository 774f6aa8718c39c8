// The weekly-goal rule of a tick: on Friday evening (17:00 to 20:59), once an
// ISO week, how many books of the weekly goal are finished.
#pragma once

#include "desktop/features/notifications/rule_parts.h"

#include <QCoro/QCoroTask>

namespace vn::notifications {

class WeeklyGoalRule {
 public:
  static constexpr char kRule[] = "weekly_goal_pace";

  explicit WeeklyGoalRule(RuleParts parts) : parts_(std::move(parts)) {}
  QCoro::Task<void> checkAndFire();

  // (day of the year − weekday (Monday 1) + 10) / 7, rounded down, with no
  // correction at the turn of the year.
  static int isoWeek(const QDateTime& time);

 private:
  RuleParts parts_;
};

}  // namespace vn::notifications
