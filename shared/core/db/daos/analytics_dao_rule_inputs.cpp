// AnalyticsDao: what the notification rules and reminders read of the
// listening sessions.
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/scalar_select.h"
#include "shared/core/db/typed/codec.h"

namespace vn::db {

// Notification rules get their facts about sessions from single queries here, whose raw values the
// codecs turn into dates, titles and ids. MAX yields one row holding NULL when no session has
// ended, and the optional codec turns that into none.
QCoro::Task<std::optional<QDateTime>> AnalyticsDao::lastSessionEnd() {
  QString sql = QStringLiteral("SELECT MAX(ended_at) AS latest FROM listening_sessions WHERE ended_at IS NOT NULL");
  const SqlValue latest = co_await selectValue(db_, std::move(sql));
  co_return Codec<std::optional<QDateTime>>::fromSql(latest);
}

QCoro::Task<std::optional<QString>> AnalyticsDao::lastPlayedTitle() {
  // The deleted_at test sits in the join, not in a WHERE clause: a deleted book then gives a NULL
  // title for the latest session, where a WHERE would skip on to an older session's book.
  QString sql = QStringLiteral(
      "SELECT b.title AS title FROM listening_sessions s "
      "LEFT JOIN books b ON b.id = s.book_id AND b.deleted_at IS NULL "
      "ORDER BY s.started_at DESC LIMIT 1");
  const SqlValue title = co_await selectValue(db_, std::move(sql));
  co_return Codec<std::optional<QString>>::fromSql(title);
}

QCoro::Task<std::set<QString>> AnalyticsDao::playedBookIds() {
  QString sql = QStringLiteral("SELECT DISTINCT book_id FROM listening_sessions");
  const auto rows = co_await db_.customSelect(std::move(sql));
  std::set<QString> ids;
  for (const ResultRow& row : rows) ids.insert(Codec<QString>::fromSql(row.value(QStringLiteral("book_id"))));
  co_return ids;
}

QCoro::Task<std::vector<QDateTime>> AnalyticsDao::sessionStartsSince(QDateTime since) {
  QString sql = QStringLiteral("SELECT started_at FROM listening_sessions WHERE started_at >= ?");
  // Bound as seconds, the unit of started_at. The rows come back in no promised order, as the
  // query has no ORDER BY.
  SqlArgs args = sqlArgs(since.toSecsSinceEpoch());
  const auto rows = co_await db_.customSelect(std::move(sql), std::move(args));
  std::vector<QDateTime> starts;
  starts.reserve(rows.size());
  for (const ResultRow& row : rows) starts.push_back(Codec<QDateTime>::fromSql(row.value(QStringLiteral("started_at"))));
  co_return starts;
}

}  // namespace vn::db
