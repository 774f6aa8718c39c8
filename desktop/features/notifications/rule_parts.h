// What the engines' long-lived rules are built over: the database, the log,
// the sender, the ledger and the clock (the rules' "now" and timers).
#pragma once

#include "shared/core/util/clock/clock.h"

#include <QDateTime>

#include <memory>
#include <optional>

namespace vn::db {
class AppDatabase;
class NotificationLogDao;
struct UserGoal;
}  // namespace vn::db

namespace vn::notifications {

class DesktopToastService;
class NotificationLedger;

struct RuleParts {
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<db::NotificationLogDao> log;
  std::shared_ptr<DesktopToastService> sender;
  std::shared_ptr<NotificationLedger> ledger;
  std::shared_ptr<clock::Clock> clock;

  // The clock's time, local.
  QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(clock->nowMs()); }
};

// A goal's target cut to a whole number; 0 without a goal or for a target
// that is no finite number.
int wholeTarget(const std::optional<db::UserGoal>& goal);

}  // namespace vn::notifications
