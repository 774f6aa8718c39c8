// The yearly-wrap rule.
#include "desktop/features/notifications/yearly_wrap_rule.h"

#include "desktop/features/notifications/desktop_toast_service.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/notification_log_dao.h"
#include "shared/core/notifications/notification_ledger.h"

#include <nlohmann/json.hpp>

namespace vn::notifications {

// Grades the year's finished books, stores the summary in the log and sends a toast that refers to
// it. The steps of checkAndFire run in a fixed order: ledger mark, log row, toast. The toast needs
// the id of the row, and the early mark keeps the year settled even if a later step fails.
QString YearlyWrapRule::variant(int thisYear, int lastYear, int target) {
  // With 12 books and a target of 10, a previous year of 8 gives "above_prev"; a previous year of
  // 0 or 12 falls through to "met". Without a target the result is "under".
  if (target >= 1 && thisYear >= target && lastYear >= 1 && thisYear > lastYear) return QStringLiteral("above_prev");
  if (target >= 1 && thisYear >= target) return QStringLiteral("met");
  return QStringLiteral("under");
}

QString YearlyWrapRule::summaryJson(int year, int thisYear, int lastYear, int target) {
  // The ordered type keeps the keys as inserted; plain nlohmann::json would sort them by name.
  nlohmann::ordered_json summary;
  summary["year"] = year;
  summary["variant"] = variant(thisYear, lastYear, target).toStdString();
  // Cycles through 1 to 4 by year: 2025 & 3 is 1, which gives 2.
  summary["gradientId"] = (year & 3) + 1;
  summary["thisYear"] = thisYear;
  summary["lastYear"] = lastYear;
  summary["target"] = target;
  return QString::fromStdString(summary.dump());
}

QCoro::Task<void> YearlyWrapRule::checkAndFire() {
  const RuleParts parts = parts_;
  const QDateTime now = parts.now();
  const QDate today = now.date();
  if (today.month() != 12 || today.day() < 25 || today.day() > 30) co_return;
  const QString rule = QString::fromLatin1(kRule);
  const std::optional<QDateTime> last = parts.ledger->lastFired(rule);
  const int year = today.year();
  if (last && last->toLocalTime().date().year() == year) co_return;

  db::AnalyticsDao analytics(*parts.database, parts.clock);
  const qint64 thisYear = co_await analytics.historicalYearlyBooksCompletedForYear(year);
  // Leaves the year unmarked, so a first book finished later in the window can still bring the
  // wrap.
  if (thisYear == 0) co_return;
  const qint64 lastYear = co_await analytics.historicalYearlyBooksCompletedForYear(year - 1);
  const QString goalType = QStringLiteral("books_yearly");
  const std::optional<db::UserGoal> goal = co_await analytics.getGoal(goalType);
  const int target = wholeTarget(goal);
  const int finished = static_cast<int>(thisYear);

  // One copy object serves both the log row and the sender, so the two work from the same wordings
  // and locale.
  const NotificationCopy copy = parts.sender->copy();
  const CopyText text = copy.yearly(finished, target);
  auto marking = parts.ledger->markFired(rule, QString::number(year), now);
  co_await std::move(marking);
  auto logging = parts.log->log(
      QStringLiteral("engagement"), rule,
      db::NotificationTexts{text.title, text.body, copy.localeTag(),
                            summaryJson(year, finished, static_cast<int>(lastYear), target)});
  // The row's id becomes the payload, for example "yearly::42" for row 42, so the log write must
  // finish before the send.
  const qint64 rowId = co_await std::move(logging);
  auto sending = parts.sender->notifyYearlyWrap(copy, QStringLiteral("yearly::") + QString::number(rowId), target,
                                                finished, year);
  co_await std::move(sending);  // shown or held back, the year is done
}

}  // namespace vn::notifications
