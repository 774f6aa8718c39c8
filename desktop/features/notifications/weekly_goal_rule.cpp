// The weekly-goal rule.
#include "desktop/features/notifications/weekly_goal_rule.h"

#include "desktop/features/notifications/desktop_toast_service.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/notification_log_dao.h"
#include "shared/core/notifications/notification_ledger.h"

namespace vn::notifications {

// Compares the books finished this week with the weekly goal and sends a pacing note. Clock and
// ledger are asked first, so outside the Friday window no query runs. isoWeek ties the last send
// to the present week, and a send that returns nothing is not marked, which lets a later check in
// the same evening try again.
int WeeklyGoalRule::isoWeek(const QDateTime& time) {
  const QDate day = time.toLocalTime().date();
  // Friday 13 June 2025 is day 164 and weekday 5: (164 - 5 + 10) / 7 gives week 24.
  return (day.dayOfYear() - day.dayOfWeek() + 10) / 7;
}

QCoro::Task<void> WeeklyGoalRule::checkAndFire() {
  const RuleParts parts = parts_;
  const QDateTime now = parts.now();
  const int hour = now.time().hour();
  if (now.date().dayOfWeek() != Qt::Friday || hour < 17 || hour > 20) co_return;
  const QString rule = QString::fromLatin1(kRule);
  const std::optional<QDateTime> last = parts.ledger->lastFired(rule);
  // Week numbers recur, so the year must match too; otherwise a last send in week 24 of one year
  // would silence week 24 of the next.
  if (last && isoWeek(*last) == isoWeek(now) && last->toLocalTime().date().year() == now.date().year()) co_return;

  db::AnalyticsDao analytics(*parts.database, parts.clock);
  const QString goalType = QStringLiteral("books_weekly");
  const std::optional<db::UserGoal> goal = co_await analytics.getGoal(goalType);
  const int target = wholeTarget(goal);
  // Covers a missing goal as well as one below 1, which wholeTarget cuts to 0.
  if (target <= 0) co_return;
  const qint64 done = co_await analytics.historicalWeeklyBooksCompleted();

  auto sending = parts.sender->notifyGoalPacing(static_cast<int>(done), target);
  const std::optional<NotificationSent> sent = co_await std::move(sending);
  if (!sent) co_return;
  auto marking = parts.ledger->markFired(rule, NotificationLedger::dayKey(now), parts.now());
  co_await std::move(marking);
  auto logging = parts.log->log(QStringLiteral("goals"), rule,
                                db::NotificationTexts{sent->title, sent->body, sent->localeTag, std::nullopt});
  co_await std::move(logging);
}

}  // namespace vn::notifications
