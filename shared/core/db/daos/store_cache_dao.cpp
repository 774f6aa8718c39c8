// Cached store responses.
#include "shared/core/db/daos/store_cache_dao.h"

#include "shared/core/db/app_database.h"

namespace vn::db {

namespace {

// Keeps store responses, one row per provider, kind, key and page. get and deleteEntry find their
// row through the same condition, while deleteExpired trims the whole table by age and keepNewest
// trims one provider and kind by count. get returns a row whatever its age, so freshness is for
// the caller to judge.
Where entryKey(const QString& cacheKey, const QString& kind, qint64 page, const QString& providerId) {
  // The arguments follow the order of the placeholders, not of the parameters: the provider comes
  // last in the signature but first here.
  return {QStringLiteral("\"provider_id\" = ? AND \"kind\" = ? AND \"cache_key\" = ? AND \"page\" = ?"),
          sqlArgs(providerId, kind, cacheKey, page)};
}

}  // namespace

StoreCacheDao::StoreCacheDao(AppDatabase& db, std::shared_ptr<clock::Clock> clock) : db_(db), clock_(std::move(clock)) {}

QCoro::Task<std::optional<StoreCacheEntry>> StoreCacheDao::get(QString cacheKey, QString kind, qint64 page,
                                                               QString providerId) {
  Query query{entryKey(cacheKey, kind, page, providerId)};
  co_return co_await db_.selectFirst(db_.storeCacheEntries(), std::move(query));
}

QCoro::Task<qint64> StoreCacheDao::upsert(StoreCacheEntriesCompanion entry) {
  co_return co_await db_.insertOnConflictUpdate(db_.storeCacheEntries(), entry);
}

QCoro::Task<qint64> StoreCacheDao::deleteEntry(QString cacheKey, QString kind, qint64 page, QString providerId) {
  Where where = entryKey(cacheKey, kind, page, providerId);
  co_return co_await db_.deleteWhere(db_.storeCacheEntries(), std::move(where));
}

QCoro::Task<void> StoreCacheDao::deleteExpired(qint64 maxAgeMs) {
  // fetched_at must hold the clock's milliseconds to compare here. At 10000 with a maximum age of
  // 3000 the cutoff is 7000: 6999 goes, 7000 stays.
  Where where{QStringLiteral("\"fetched_at\" < ?"), sqlArgs(clock_->nowMs() - maxAgeMs)};
  co_await db_.deleteWhere(db_.storeCacheEntries(), std::move(where));
}

QCoro::Task<qint64> StoreCacheDao::keepNewest(QString providerId, QString kind, qint64 keep) {
  // Provider and kind are tested twice: the outer test spares other groups, the inner one stops
  // their rows from using up the limit. A keep of 0 deletes the whole group; a negative one means
  // no limit in SQLite and deletes nothing.
  const QString sql = QStringLiteral(
      "DELETE FROM store_cache_entries WHERE provider_id = ? AND kind = ? AND rowid NOT IN (SELECT rowid FROM "
      "store_cache_entries WHERE provider_id = ? AND kind = ? ORDER BY fetched_at DESC LIMIT ?)");
  SqlArgs args = sqlArgs(providerId, kind, providerId, kind, keep);
  TableUpdates changed{{QStringLiteral("store_cache_entries"), UpdateKind::remove}};
  co_return co_await db_.customUpdate(sql, std::move(args), std::move(changed));
}

}  // namespace vn::db
