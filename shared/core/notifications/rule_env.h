// What a notification rule works with during one tick: the ledger, the log,
// the live streak, the sender, the clock and the quiet hours, and the
// fire-once gate most rules send through. Built afresh for every tick.
#pragma once

#include "shared/core/notifications/live_streak.h"
#include "shared/core/notifications/notification_ledger.h"
#include "shared/core/notifications/notification_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vn::db {
class NotificationLogDao;
}

namespace vn::notifications {

// Whole days from `from` to `to` on the local calendar: the same local time
// on a later date counts one more day, whatever a summer-time change did to
// the hours between; 0 when `to` is not later.
int wholeDaysBetween(const QDateTime& from, const QDateTime& to);

// A rule's notification, its texts final.
struct RuleMessage {
  QString channel;   // the log's channel ("streak", "inactivity")
  QString ruleCode;  // the ledger's rule and the log's rule code
  QString title;
  QString body;
  std::optional<QString> payload;  // the tap target
  bool operator==(const RuleMessage&) const = default;
};

struct RuleEnv {
  static constexpr int kDailyCap = 1;

  std::shared_ptr<NotificationLedger> ledger;
  std::shared_ptr<db::NotificationLogDao> log;
  std::function<QCoro::Task<LiveStreak>()> streak;
  // None when the notification was not shown.
  std::function<QCoro::Task<std::optional<NotificationSent>>(RuleMessage)> send;
  std::function<QDateTime()> clock;
  int quietStart = 22;
  int quietEnd = 8;
  int dailyCap = kDailyCap;

  bool inQuietHours(const QDateTime& time) const;
  // Not quiet now, and no counted notification yet today.
  bool canPushNow() const;
  // Sends `message` unless it already fired for `key` or cannot be pushed now;
  // a shown message is recorded (counted) and logged. True when it was shown.
  // A message that was not shown leaves no trace, so it is tried again later.
  QCoro::Task<bool> fireOnce(RuleMessage message, QString key) const;
};

}  // namespace vn::notifications
