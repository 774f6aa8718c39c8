// CatalogDao: catalogue entries, grouped in sections.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>
#include <vector>

#include "shared/core/db/tables/catalog.h"

namespace vn::db {

class AppDatabase;

class CatalogDao {
 public:
  explicit CatalogDao(AppDatabase& db) : db_(db) {}

  // Each row inserted, or set on the row with its (id, section); all rows in
  // one transaction, so either all are stored or none.
  QCoro::Task<void> upsertAll(std::vector<CatalogBooksCompanion> rows);
  // Rows deleted.
  QCoro::Task<qint64> deleteSection(QString section);

 private:
  AppDatabase& db_;
};

}  // namespace vn::db
