// The values that cross between the database worker and its callers: one
// SQLite value, a statement with its bound arguments, and a statement's result.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace vn::db {

// SQL NULL, INTEGER, REAL, TEXT or BLOB, as SQLite stores them.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;
using SqlArgs = std::vector<SqlValue>;

// Bound values built in a plain function, so coroutines need no initializer
// list (GCC 12 cannot place one in a coroutine frame).
template <class... V>
SqlArgs sqlArgs(V&&... values) {
  SqlArgs args;
  args.reserve(sizeof...(V));
  (args.emplace_back(std::forward<V>(values)), ...);
  return args;
}

inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }

// A readable form for error texts: NULL, numbers, quoted text, blob size.
QString describeSqlValue(const SqlValue& v);

// What a write did to one table; `any` stands for a write reported without its kind.
enum class UpdateKind { insert, update, remove, any };

struct TableUpdate {
  QString table;
  UpdateKind kind = UpdateKind::any;
  bool operator==(const TableUpdate&) const = default;
};
using TableUpdates = std::vector<TableUpdate>;

// Adds `u` to `set` unless it is already there.
void addUpdate(TableUpdates& set, const TableUpdate& u);

struct Statement {
  QString sql;
  SqlArgs args;
};

// The result columns of one statement, shared by all its rows.
class ResultColumns {
 public:
  explicit ResultColumns(QStringList names);
  const QStringList& names() const { return names_; }
  // Index of a result column by name, -1 when there is none (the last one wins).
  int indexOf(const QString& name) const { return index_.value(name, -1); }

 private:
  QStringList names_;
  QHash<QString, int> index_;
};

// One result row: values looked up by result column name.
class ResultRow {
 public:
  ResultRow(std::shared_ptr<const ResultColumns> columns, std::vector<SqlValue> values);
  // The value under `name`; nullptr when the result has no such column.
  const SqlValue* find(const QString& name) const;
  // The value under `name`; NULL when missing.
  SqlValue value(const QString& name) const;
  const std::vector<SqlValue>& values() const { return values_; }
  const QStringList& columnNames() const { return columns_->names(); }

 private:
  std::shared_ptr<const ResultColumns> columns_;
  std::vector<SqlValue> values_;
};

struct StatementResult {
  std::vector<ResultRow> rows;
  qint64 changes = 0;
  qint64 lastInsertRowId = 0;
  // Rows SQLite reported written while the statement ran (triggers included).
  TableUpdates writes;
};

}  // namespace vn::db
