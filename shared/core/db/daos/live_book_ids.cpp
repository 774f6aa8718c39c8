// The live book ids and their settled watch.
#include "shared/core/db/daos/live_book_ids.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/dao_errors.h"

#include <QCoro/QCoroTimer>

namespace vn::db {

QCoro::Task<QStringList> readLiveBookIds(SqlExecutor& executor) {
  const auto rows = co_await executor.customSelect(
      QStringLiteral("SELECT \"id\" FROM \"books\" WHERE \"deleted_at\" IS NULL"));
  QStringList ids;
  ids.reserve(qsizetype(rows.size()));
  for (const ResultRow& row : rows) {
    if (row.values().empty()) continue;
    if (const QString* id = std::get_if<QString>(&row.values().front())) ids << *id;
  }
  co_return ids;
}

std::shared_ptr<WatchedQuery<QStringList>> watchLiveBookIds(const std::shared_ptr<AppDatabase>& database,
                                                            std::chrono::milliseconds settle) {
  std::weak_ptr<AppDatabase> weak = database;
  auto read = [weak, settle]() -> QCoro::Task<QStringList> {
    // Writes that come while this run waits or reads ask for one more run
    // after it, not one each.
    if (settle.count() > 0) co_await QCoro::sleepFor(settle);
    const std::shared_ptr<AppDatabase> db = weak.lock();
    if (!db) throw StateError(QStringLiteral("The library database is closed."));
    co_return co_await readLiveBookIds(*db);
  };
  return database->watch<QStringList>({database->books().actualTableName()}, std::move(read));
}

}  // namespace vn::db
