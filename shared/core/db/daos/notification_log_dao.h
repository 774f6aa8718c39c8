// NotificationLogDao: the log of shown notifications behind the in-app list:
// unread count, taps, delete with undo, and clear.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "shared/core/db/table_watch.h"
#include "shared/core/db/tables/activity_log.h"
#include "shared/core/util/clock/clock.h"

namespace vn::db {

class AppDatabase;

// What was actually shown, and the tap target; each may be absent.
struct NotificationTexts {
  std::optional<QString> sentTitle;
  std::optional<QString> sentBody;
  std::optional<QString> sentLocale;
  std::optional<QString> payload;
};

class NotificationLogDao {
 public:
  explicit NotificationLogDao(AppDatabase& db, std::shared_ptr<clock::Clock> clock = clock::systemClock());

  // An untapped row fired now; returns its id.
  QCoro::Task<qint64> log(QString channel, QString ruleCode, NotificationTexts texts = {});
  // The newest `limit` rows (latest fired_at first, the later logged first
  // within one second), again after every change to the log.
  std::shared_ptr<WatchedQuery<std::vector<NotificationLogData>>> watchRecent(qint64 limit);
  // Untapped rows, again after every change to the log.
  std::shared_ptr<WatchedQuery<qint64>> watchUnreadCount();
  // Each returns the rows changed or deleted; an unknown id or payload changes nothing.
  QCoro::Task<qint64> markTapped(qint64 id);
  QCoro::Task<qint64> markTappedByPayload(QString payload);
  QCoro::Task<qint64> markAllRead();
  QCoro::Task<qint64> deleteById(qint64 id);
  // Writes a deleted row back as it was, its id and tap state included.
  QCoro::Task<qint64> restore(NotificationLogData row);
  QCoro::Task<qint64> clearAll();

 private:
  QCoro::Task<qint64> markTappedWhere(QString condition, SqlArgs args);

  AppDatabase& db_;
  std::shared_ptr<clock::Clock> clock_;
};

}  // namespace vn::db
