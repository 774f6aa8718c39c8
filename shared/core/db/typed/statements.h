// The SQL that the typed layer writes for selects, inserts, upserts, updates
// and deletes: every name in double quotes, every value bound.
#pragma once

#include <QString>
#include <optional>

#include "shared/core/db/typed/table.h"

namespace vn::db {

enum class InsertMode { insert, insertOrReplace, insertOrIgnore, insertOrAbort, insertOrFail, insertOrRollback };

// A condition in SQL with its bound values; empty means every row.
struct Where {
  QString sql{};
  SqlArgs args{};
};

struct Query {
  Where where{};
  QString orderBy{};  // SQL after ORDER BY, e.g. "\"created_at\" DESC"
  std::optional<qint64> limit{};
  std::optional<qint64> offset{};
};

Statement selectStatement(const TableInfo& table, const Query& query);
Statement insertStatement(const TableInfo& table, const ColumnMap& values, InsertMode mode = InsertMode::insert);
// INSERT ... ON CONFLICT (key) DO UPDATE SET: with no `update`, each inserted
// column is set from the alias "excluded"; an empty `update` does nothing.
Statement upsertStatement(const TableInfo& table, const ColumnMap& values, const std::optional<ColumnMap>& update,
                          const QStringList& conflictTarget = {});
Statement updateStatement(const TableInfo& table, const ColumnMap& values, const Where& where);
Statement deleteStatement(const TableInfo& table, const Where& where);

}  // namespace vn::db
