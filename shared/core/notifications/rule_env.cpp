// The fire-once gate and the push checks of the rule environment.
#include "shared/core/notifications/rule_env.h"

#include "shared/core/db/daos/notification_log_dao.h"
#include "shared/core/notifications/quiet_hours.h"

namespace vn::notifications {

int wholeDaysBetween(const QDateTime& from, const QDateTime& to) {
  const QDateTime start = from.toLocalTime();
  const QDateTime end = to.toLocalTime();
  if (end <= start) return 0;
  qint64 days = start.date().daysTo(end.date());
  if (start.addDays(days) > end) --days;
  return static_cast<int>(days);
}

bool RuleEnv::inQuietHours(const QDateTime& time) const {
  return isQuietHour(time.toLocalTime().time().hour(), quietStart, quietEnd);
}

bool RuleEnv::canPushNow() const {
  const QDateTime now = clock();
  return !inQuietHours(now) && ledger->firedCountOn(now) < dailyCap;
}

QCoro::Task<bool> RuleEnv::fireOnce(RuleMessage message, QString key) const {
  if (ledger->hasFired(message.ruleCode, key)) co_return false;
  if (!canPushNow()) co_return false;
  // The caller keeps the environment until the gate has answered.
  const std::optional<NotificationSent> sent = co_await send(message);
  if (!sent) co_return false;
  // Arguments of awaited calls are named locals: GCC 12 destroys some
  // temporaries there twice.
  const QDateTime firedAt = clock();
  auto marking = ledger->markFired(message.ruleCode, key, firedAt);
  co_await std::move(marking);
  const db::NotificationTexts texts{sent->title, sent->body, sent->localeTag, message.payload};
  auto logging = log->log(message.channel, message.ruleCode, texts);
  co_await std::move(logging);
  co_return true;
}

}  // namespace vn::notifications
