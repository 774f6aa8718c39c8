// The notification log.
#include "shared/core/db/daos/notification_log_dao.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/scalar_select.h"

namespace vn::db {

namespace {

// Stores shown notifications, feeds the live list and the unread count, and marks, deletes or
// restores rows. A row starts untapped; the marking methods each build a condition and share one
// update in markTappedWhere. The count and the two bulk marks use the same untapped test, so they
// agree on what is unread.
const QString kUntapped = QStringLiteral("\"tapped\" = 0");

Where rowById(qint64 id) { return {QStringLiteral("\"id\" = ?"), sqlArgs(id)}; }

}  // namespace

NotificationLogDao::NotificationLogDao(AppDatabase& db, std::shared_ptr<clock::Clock> clock)
    : db_(db), clock_(std::move(clock)) {}

QCoro::Task<qint64> NotificationLogDao::log(QString channel, QString ruleCode, NotificationTexts texts) {
  NotificationLogCompanion row;
  row.channel = channel;
  row.ruleCode = ruleCode;
  row.firedAt = QDateTime::fromMSecsSinceEpoch(clock_->nowMs());
  row.payload = texts.payload;
  row.sentTitle = texts.sentTitle;
  row.sentBody = texts.sentBody;
  row.sentLocale = texts.sentLocale;
  row.tapped = false;
  co_return co_await db_.insert(db_.notificationLog(), row);
}

std::shared_ptr<WatchedQuery<std::vector<NotificationLogData>>> NotificationLogDao::watchRecent(qint64 limit) {
  return db_.watchSelect(db_.notificationLog(), Query{Where{}, QStringLiteral("\"fired_at\" DESC, \"id\" DESC"), limit});
}

std::shared_ptr<WatchedQuery<qint64>> NotificationLogDao::watchUnreadCount() {
  // The query runs again after this call has returned, so it holds the database pointer and not
  // this object; the database must still exist whenever it runs.
  AppDatabase* db = &db_;
  return db_.watch<qint64>({QStringLiteral("notification_log")}, [db] {
    return selectInteger(*db, QStringLiteral("SELECT COUNT(*) AS c FROM notification_log WHERE ") + kUntapped);
  });
}

QCoro::Task<qint64> NotificationLogDao::markTappedWhere(QString condition, SqlArgs args) {
  NotificationLogCompanion tapped;
  tapped.tapped = true;
  Where where{std::move(condition), std::move(args)};
  co_return co_await db_.update(db_.notificationLog(), tapped, std::move(where));
}

QCoro::Task<qint64> NotificationLogDao::markTapped(qint64 id) {
  // The id is the whole condition, so a row already tapped is written again and still counts as 1.
  Where where = rowById(id);
  co_return co_await markTappedWhere(std::move(where.sql), std::move(where.args));
}

QCoro::Task<qint64> NotificationLogDao::markTappedByPayload(QString payload) {
  // Tapped rows are left out: with three rows of one payload, one of them tapped, this returns 2,
  // and a second call returns 0.
  QString condition = QStringLiteral("\"payload\" = ? AND ") + kUntapped;
  SqlArgs args = sqlArgs(payload);
  co_return co_await markTappedWhere(std::move(condition), std::move(args));
}

QCoro::Task<qint64> NotificationLogDao::markAllRead() {
  QString condition = kUntapped;
  SqlArgs none;
  co_return co_await markTappedWhere(std::move(condition), std::move(none));
}

QCoro::Task<qint64> NotificationLogDao::deleteById(qint64 id) {
  Where where = rowById(id);
  co_return co_await db_.deleteWhere(db_.notificationLog(), std::move(where));
}

QCoro::Task<qint64> NotificationLogDao::restore(NotificationLogData row) {
  // Replace mode overwrites a row that already holds this id instead of failing, so restoring the
  // same row twice leaves one row.
  co_return co_await db_.insert(db_.notificationLog(), row, InsertMode::insertOrReplace);
}

QCoro::Task<qint64> NotificationLogDao::clearAll() {
  Where everyRow;
  co_return co_await db_.deleteWhere(db_.notificationLog(), std::move(everyRow));
}

}  // namespace vn::db
