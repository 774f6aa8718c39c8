// The unplayed-import rule of a tick: a book added more than two days ago and
// never played gets a reminder, at most one a week for that book, and only
// while fewer than two counted notifications went out today. Only the first
// such book is considered.
#pragma once

#include "desktop/features/notifications/rule_parts.h"

#include <QCoro/QCoroTask>

namespace vn::notifications {

class UnplayedImportRule {
 public:
  static constexpr int kDailyLimit = 2;
  static constexpr int kWaitDays = 7;

  explicit UnplayedImportRule(RuleParts parts) : parts_(std::move(parts)) {}
  QCoro::Task<void> checkAndFire();

 private:
  RuleParts parts_;
};

}  // namespace vn::notifications
