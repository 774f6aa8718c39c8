// Writing the typed layer's statements.
#include "shared/core/db/typed/statements.h"

namespace vn::db {

namespace {

// Builds the SQL text of a statement together with its argument list. A plain value becomes ? and
// goes into args; an SqlExpr is inserted as its own text and brings its arguments along. SQLite
// matches ? by position, so arguments must be appended in the order in which their clauses are
// written. Table and column names pass through quoted, while where and orderBy text is inserted as
// given.
QString verb(InsertMode mode) {
  switch (mode) {
    case InsertMode::insertOrReplace:
      return QStringLiteral("INSERT OR REPLACE INTO ");
    case InsertMode::insertOrIgnore:
      return QStringLiteral("INSERT OR IGNORE INTO ");
    case InsertMode::insertOrAbort:
      return QStringLiteral("INSERT OR ABORT INTO ");
    case InsertMode::insertOrFail:
      return QStringLiteral("INSERT OR FAIL INTO ");
    case InsertMode::insertOrRollback:
      return QStringLiteral("INSERT OR ROLLBACK INTO ");
    case InsertMode::insert:
      break;
  }
  return QStringLiteral("INSERT INTO ");
}

// "?" for a plain value, the expression's own text otherwise; arguments appended.
QString placeholder(const ColumnValue& value, SqlArgs& args) {
  if (const auto* plain = std::get_if<SqlValue>(&value)) {
    args.push_back(*plain);
    return QStringLiteral("?");
  }
  const auto& expr = std::get<SqlExpr>(value);
  args.insert(args.end(), expr.args.begin(), expr.args.end());
  return expr.sql;
}

// For words_read with the expression "words_read" + ? and the argument 5, this gives "words_read"
// = "words_read" + ? and appends 5 to args.
QString assignments(const ColumnMap& values, SqlArgs& args) {
  QStringList sets;
  for (const auto& [column, value] : values.entries()) sets << quoted(column) + QStringLiteral(" = ") + placeholder(value, args);
  return sets.join(QStringLiteral(", "));
}

void appendWhere(Statement& st, const Where& where) {
  // Empty text means no condition: an update or delete built this way touches every row of the
  // table.
  if (where.sql.isEmpty()) return;
  st.sql += QStringLiteral(" WHERE ") + where.sql;
  st.args.insert(st.args.end(), where.args.begin(), where.args.end());
}

}  // namespace

Statement selectStatement(const TableInfo& table, const Query& query) {
  Statement st{QStringLiteral("SELECT * FROM ") + quoted(table.actualTableName()), {}};
  // The alias is added only when it differs, as in FROM "books" "b", so that references through
  // the alias resolve.
  if (table.aliasedName() != table.actualTableName()) st.sql += QLatin1Char(' ') + quoted(table.aliasedName());
  appendWhere(st, query.where);
  if (!query.orderBy.isEmpty()) st.sql += QStringLiteral(" ORDER BY ") + query.orderBy;
  if (query.limit) {
    st.sql += QStringLiteral(" LIMIT ?");
    st.args.push_back(*query.limit);
    // Looked at only when there is a limit, because SQLite's grammar has OFFSET only after LIMIT.
    if (query.offset) {
      st.sql += QStringLiteral(" OFFSET ?");
      st.args.push_back(*query.offset);
    }
  }
  return st;
}

Statement insertStatement(const TableInfo& table, const ColumnMap& values, InsertMode mode) {
  Statement st{verb(mode) + quoted(table.actualTableName()), {}};
  // SQLite accepts no empty column list, so a row made only of defaults needs this form.
  if (values.empty()) {
    st.sql += QStringLiteral(" DEFAULT VALUES");
    return st;
  }
  QStringList names;
  QStringList marks;
  // Names and marks are filled in one pass, so that the nth value meets the nth column.
  for (const auto& [column, value] : values.entries()) {
    names << quoted(column);
    marks << placeholder(value, st.args);
  }
  st.sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
            marks.join(QStringLiteral(", ")) + QLatin1Char(')');
  return st;
}

Statement upsertStatement(const TableInfo& table, const ColumnMap& values, const std::optional<ColumnMap>& update,
                          const QStringList& conflictTarget) {
  Statement st = insertStatement(table, values);
  QStringList target;
  // Without an explicit target, a conflict on the primary key is the one handled.
  for (const QString& k : conflictTarget.isEmpty() ? table.primaryKey() : conflictTarget) target << quoted(k);
  st.sql += QStringLiteral(" ON CONFLICT(") + target.join(QStringLiteral(", ")) + QLatin1Char(')');
  // An empty update map means keep the existing row, while no map at all means overwrite it with
  // the offered values, so the two cases must stay apart.
  if (update && update->empty()) {
    st.sql += QStringLiteral(" DO NOTHING");
    return st;
  }
  ColumnMap set;
  if (update) {
    set = *update;
  } else {
    // The row whose insert met the conflict, as SQLite's pseudo-table "excluded".
    const QString excluded = quoted(QStringLiteral("excluded"));
    for (const auto& entry : values.entries()) {
      // Yields "title" = "excluded"."title", which reuses the value already bound by the insert
      // and adds no arguments.
      set.set(entry.first, SqlExpr{excluded + QLatin1Char('.') + quoted(entry.first), {}});
    }
  }
  // These arguments follow those of the insert, as SET comes after VALUES in the text.
  st.sql += QStringLiteral(" DO UPDATE SET ") + assignments(set, st.args);
  return st;
}

Statement updateStatement(const TableInfo& table, const ColumnMap& values, const Where& where) {
  Statement st{QStringLiteral("UPDATE ") + quoted(table.actualTableName()) + QStringLiteral(" SET "), {}};
  // Must run before appendWhere, so that the SET arguments precede those of WHERE.
  st.sql += assignments(values, st.args);
  appendWhere(st, where);
  return st;
}

Statement deleteStatement(const TableInfo& table, const Where& where) {
  Statement st{QStringLiteral("DELETE FROM ") + quoted(table.actualTableName()), {}};
  appendWhere(st, where);
  return st;
}

}  // namespace vn::db
