// StoreCacheDao: cached catalogue responses and HTTP validators, keyed by
// provider, kind, key and page.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "shared/core/db/tables/catalog.h"
#include "shared/core/util/clock/clock.h"

namespace vn::db {

class AppDatabase;

class StoreCacheDao {
 public:
  explicit StoreCacheDao(AppDatabase& db, std::shared_ptr<clock::Clock> clock = clock::systemClock());

  QCoro::Task<std::optional<StoreCacheEntry>> get(QString cacheKey, QString kind, qint64 page, QString providerId);
  // Inserts, or sets the entry's present columns on the row with its key; returns the row id.
  QCoro::Task<qint64> upsert(StoreCacheEntriesCompanion entry);
  // Rows deleted.
  QCoro::Task<qint64> deleteEntry(QString cacheKey, QString kind, qint64 page, QString providerId);
  // Deletes the rows fetched longer than `maxAgeMs` ago; a row exactly that old stays.
  QCoro::Task<void> deleteExpired(qint64 maxAgeMs);
  // Keeps the `keep` rows of one provider and kind with the latest fetched_at
  // and deletes the others of that provider and kind, in one statement that
  // tells the table's watchers; returns the rows deleted.
  QCoro::Task<qint64> keepNewest(QString providerId, QString kind, qint64 keep);

 private:
  AppDatabase& db_;
  std::shared_ptr<clock::Clock> clock_;
};

}  // namespace vn::db
