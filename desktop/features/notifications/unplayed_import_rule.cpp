// The unplayed-import rule.
#include "desktop/features/notifications/unplayed_import_rule.h"

#include "desktop/features/notifications/desktop_toast_service.h"
#include "desktop/services/notifications/notification_opener.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/notification_log_dao.h"
#include "shared/core/notifications/notification_ledger.h"

namespace vn::notifications {

// Narrows the books added before a cutoff to the first one without a play, then tests the day's
// count and that book's last reminder before sending. The ledger gates the send and is written
// only after it, followed by the log row. A send that returns nothing therefore leaves both
// untouched, and the book can be tried again at the next check.
QCoro::Task<void> UnplayedImportRule::checkAndFire() {
  const RuleParts parts = parts_;
  const QDateTime now = parts.now();
  const QDateTime addedBefore = now.addDays(-2);
  auto listing = parts.database->bookDao().liveBooksAddedBefore(addedBefore);
  const std::vector<db::Book> candidates = co_await std::move(listing);
  if (candidates.empty()) co_return;
  db::AnalyticsDao analytics(*parts.database, parts.clock);
  const std::set<QString> played = co_await analytics.playedBookIds();
  const auto unplayed =
      std::find_if(candidates.begin(), candidates.end(), [&](const db::Book& b) { return !played.contains(b.id); });
  if (unplayed == candidates.end()) co_return;
  const db::Book book = *unplayed;

  // The book's id is part of the rule name, which gives each book its own waiting time in the
  // ledger.
  const QString rule = QStringLiteral("unplayed_") + book.id;
  if (parts.ledger->firedCountOn(now) >= kDailyLimit) co_return;
  const std::optional<QDateTime> last = parts.ledger->lastFired(rule);
  // A result of 6 days still holds the reminder back, 7 lets it through.
  if (last && wholeDaysBetween(*last, now) < kWaitDays) co_return;

  auto sending = parts.sender->notifyUnplayedImport(book.title, book.id);
  const std::optional<NotificationSent> sent = co_await std::move(sending);
  if (!sent) co_return;
  // The day key comes from the start of the check and the fire time from after the send, so they
  // can differ when midnight falls between.
  auto marking = parts.ledger->markFired(rule, NotificationLedger::dayKey(now), parts.now());
  co_await std::move(marking);
  auto logging = parts.log->log(QStringLiteral("unplayed_import"), rule,
                                db::NotificationTexts{sent->title, sent->body, sent->localeTag, bookPayload(book.id)});
  co_await std::move(logging);
}

}  // namespace vn::notifications
