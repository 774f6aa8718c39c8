// Shared helpers of the long-lived rules.
#include "desktop/features/notifications/rule_parts.h"

#include "shared/core/db/app_database.h"

#include <cmath>
#include <limits>

namespace vn::notifications {

// Cuts toward zero, so 4.9 gives 4 while 0.9 and negatives give 0; the upper bound is tested
// before the cast, since converting an out-of-range double to int is undefined.
int wholeTarget(const std::optional<db::UserGoal>& goal) {
  if (!goal || !std::isfinite(goal->targetValue)) return 0;
  const double cut = std::trunc(goal->targetValue);
  if (cut >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (cut <= 0) return 0;
  return static_cast<int>(cut);
}

}  // namespace vn::notifications
