// The two streak rules of a tick. Streak at risk: in the evening, a streak of
// a day or more that today has not yet kept gets one nudge a day (worded for
// the coming milestone when tomorrow would reach one). Streak lost: a run of
// two days or more that broke at most four days ago is told about once.
#pragma once

#include "shared/core/notifications/rule_env.h"

#include <memory>
#include <optional>

namespace vn::notifications {

class StreakAtRiskRule {
 public:
  static constexpr char kRule[] = "streak_at_risk";
  static constexpr char kNearRule[] = "milestone_near";

  explicit StreakAtRiskRule(std::shared_ptr<const RuleEnv> env) : env_(std::move(env)) {}
  QCoro::Task<bool> checkAndFire();

  // 20:30 today, or half an hour before quiet hours that start between 1 and
  // 20 o'clock when that is earlier.
  static QDateTime eveningTime(const QDateTime& now, int quietStart);
  // The streak milestone `current` + 1 reaches, if any.
  static std::optional<int> nextMilestone(int current);

 private:
  std::shared_ptr<const RuleEnv> env_;
};

class StreakLostRule {
 public:
  static constexpr char kRule[] = "streak_lost";
  static constexpr int kTellWithinDays = 4;

  explicit StreakLostRule(std::shared_ptr<const RuleEnv> env) : env_(std::move(env)) {}
  QCoro::Task<bool> checkAndFire();

  // The broken streak is still news at `now`: at most four days have passed
  // since the local midnight of its last day.
  static bool stillNews(const LiveStreak& streak, const QDateTime& now);

 private:
  std::shared_ptr<const RuleEnv> env_;
};

}  // namespace vn::notifications
