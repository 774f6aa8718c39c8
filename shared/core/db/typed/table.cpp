// The SQL form of a table.
#include "shared/core/db/typed/table.h"

namespace vn::db {

namespace {

QString sqlTypeName(SqlType t) {
  // Booleans and date-times share INTEGER with plain integers, so they reach the database as
  // numbers.
  switch (t) {
    case SqlType::text:
      return QStringLiteral("TEXT");
    case SqlType::real:
      return QStringLiteral("REAL");
    case SqlType::blob:
      return QStringLiteral("BLOB");
    case SqlType::integer:
    case SqlType::boolean:
    case SqlType::dateTime:
      break;
  }
  return QStringLiteral("INTEGER");
}

// Builds name, type, nullability, default and constraint in that order: a required text column
// "title" with no default becomes "title" TEXT NOT NULL.
QString columnDefinition(const ColumnInfo& c) {
  QString sql = quoted(c.name) + QLatin1Char(' ') + sqlTypeName(c.type) +
                (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
  if (c.defaultValue.kind == SqlDefault::Kind::literal) {
    sql += QStringLiteral(" DEFAULT ") + sqlLiteral(c.defaultValue.literal);
  } else if (c.defaultValue.kind == SqlDefault::Kind::expression) {
    // An expression goes in parentheses, which SQLite requires for a default that is not a plain
    // literal.
    sql += QStringLiteral(" DEFAULT (") + c.defaultValue.expression + QLatin1Char(')');
  }
  // Appended as raw SQL, neither quoted nor escaped.
  if (!c.constraint.isEmpty()) sql += QLatin1Char(' ') + c.constraint;
  return sql;
}

}  // namespace

TableInfo::TableInfo(QString actualName, QString alias, std::vector<ColumnInfo> columns, QStringList primaryKey)
    : actualName_(std::move(actualName)),
      alias_(std::move(alias)),
      columns_(std::move(columns)),
      primaryKey_(std::move(primaryKey)) {}

// The pointer leads into this table's own vector, so it must not outlive the table. Names match
// case-sensitively; an unknown one gives null.
const ColumnInfo* TableInfo::column(const QString& name) const {
  for (const ColumnInfo& c : columns_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

QString TableInfo::createTableStatement() const {
  QStringList parts;
  bool hasAutoIncrement = false;
  for (const ColumnInfo& c : columns_) {
    parts << columnDefinition(c);
    hasAutoIncrement = hasAutoIncrement || c.autoIncrement;
  }
  QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(actualName_) + QStringLiteral(" (") +
                parts.join(QStringLiteral(", "));
  // SQLite takes AUTOINCREMENT only within a column's own PRIMARY KEY definition and rejects a
  // second primary key, so the table-level clause is left out.
  if (!primaryKey_.isEmpty() && !hasAutoIncrement) {
    QStringList key;
    for (const QString& k : primaryKey_) key << quoted(k);
    sql += QStringLiteral(", PRIMARY KEY (") + key.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  return sql + QStringLiteral(");");
}

}  // namespace vn::db
