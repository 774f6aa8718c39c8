// How one column is declared, and the column maps that writes are made of.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "shared/core/db/connection/sql_value.h"

namespace vn::db {

// The six logical types of the schema.
enum class SqlType { text, integer, real, boolean, dateTime, blob };

// An SQL default: none, a literal constant (held as stored), or an expression.
struct SqlDefault {
  enum class Kind { none, literal, expression };
  Kind kind = Kind::none;
  SqlValue literal;
  QString expression;

  static SqlDefault none() { return {}; }
  static SqlDefault constant(SqlValue v) { return {Kind::literal, std::move(v), {}}; }
  static SqlDefault sql(QString expr) { return {Kind::expression, {}, std::move(expr)}; }
};

struct ColumnInfo {
  QString name;        // SQL name, lower snake case
  QString field;       // record field name, lower camel case
  QString tableName;   // the table or alias the column belongs to
  SqlType type = SqlType::text;
  bool nullable = false;
  SqlDefault defaultValue;
  QString constraint;  // e.g. CHECK (...), REFERENCES ..., PRIMARY KEY AUTOINCREMENT
  bool autoIncrement = false;

  // Neither nullable nor defaulted nor assigned by SQLite.
  bool requiredOnInsert() const {
    return !nullable && defaultValue.kind == SqlDefault::Kind::none && !autoIncrement;
  }
  // The column as a qualified, quoted reference: "table"."column".
  QString qualified() const;
};

// An SQL expression given as a column's value, e.g. "words_read" + ?.
struct SqlExpr {
  QString sql;
  SqlArgs args;
};
using ColumnValue = std::variant<SqlValue, SqlExpr>;

// Column name to value, in column order, as a write sets them.
class ColumnMap {
 public:
  ColumnMap() = default;
  ColumnMap(std::initializer_list<std::pair<QString, ColumnValue>> entries);

  void set(const QString& column, ColumnValue value);
  const ColumnValue* find(const QString& column) const;
  bool contains(const QString& column) const { return find(column) != nullptr; }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  const std::vector<std::pair<QString, ColumnValue>>& entries() const { return entries_; }

  bool operator==(const ColumnMap& other) const;

 private:
  std::vector<std::pair<QString, ColumnValue>> entries_;
};

// "audio_source_id" -> "audioSourceId": each underscore removed, the next letter upper-cased.
QString fieldNameOf(const QString& column);
// An identifier in double quotes, inner double quotes doubled.
QString quoted(const QString& identifier);
// A literal as SQL text: quoted text, decimal integer, real with a point.
QString sqlLiteral(const SqlValue& v);
// The shortest decimal form of a real, ".0" added for a whole number.
QString formatReal(double d);

}  // namespace vn::db
