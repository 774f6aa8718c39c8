// Catalogue entries.
#include "shared/core/db/daos/catalog_dao.h"

#include "shared/core/db/app_database.h"

namespace vn::db {

QCoro::Task<void> CatalogDao::upsertAll(std::vector<CatalogBooksCompanion> rows) {
  Batch batch;
  // The rows are only collected here; nothing is written until the batch runs below. A row whose
  // key already exists is updated instead of failing.
  batch.insertAllOnConflictUpdate(db_.catalogBooks(), rows);
  co_await db_.batch(std::move(batch));
}

QCoro::Task<qint64> CatalogDao::deleteSection(QString section) {
  Where where{QStringLiteral("\"section\" = ?"), sqlArgs(section)};
  co_return co_await db_.deleteWhere(db_.catalogBooks(), std::move(where));
}

}  // namespace vn::db
