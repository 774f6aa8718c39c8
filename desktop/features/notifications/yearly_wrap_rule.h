// The yearly-wrap rule of a tick: between 25 and 30 December, once a year, the
// year's finished books against last year and the yearly goal. The year
// counts as done whether or not the notification could be shown; its log row
// carries the summary as JSON, and the toast points at that row.
#pragma once

#include "desktop/features/notifications/rule_parts.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vn::notifications {

class YearlyWrapRule {
 public:
  static constexpr char kRule[] = "yearly_wrap";

  explicit YearlyWrapRule(RuleParts parts) : parts_(std::move(parts)) {}
  QCoro::Task<void> checkAndFire();

  // "above_prev", "met" or "under".
  static QString variant(int thisYear, int lastYear, int target);
  // {"year", "variant", "gradientId", "thisYear", "lastYear", "target"}, in
  // that order, without spaces.
  static QString summaryJson(int year, int thisYear, int lastYear, int target);

 private:
  RuleParts parts_;
};

}  // namespace vn::notifications
