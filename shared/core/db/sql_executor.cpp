// The executor operations that need no table type.
#include "shared/core/db/sql_executor.h"

namespace vn::db {

// Pairs SQL text with its arguments and passes them to the virtual execute and executeBatch, so a
// database and an open transaction share these wrappers. A Batch only collects: statements keep
// the order they were added in, and the tables they write are gathered beside them for one call.
// The wrappers then take the rows, the change count or the last row id from the result.
void Batch::add(Statement st, const TableUpdate& update) {
  statements_.push_back(std::move(st));
  addUpdate(updates_, update);
}

void Batch::customStatement(QString sql, SqlArgs args, TableUpdates updates) {
  statements_.push_back({std::move(sql), std::move(args)});
  for (const TableUpdate& u : updates) addUpdate(updates_, u);
}

QCoro::Task<std::vector<ResultRow>> SqlExecutor::customSelect(QString sql, SqlArgs args) {
  Statement st{std::move(sql), std::move(args)};
  StatementResult r = co_await execute(std::move(st));
  co_return std::move(r.rows);
}

QCoro::Task<qint64> SqlExecutor::customUpdate(QString sql, SqlArgs args, TableUpdates updates) {
  Statement st{std::move(sql), std::move(args)};
  const StatementResult r = co_await execute(std::move(st), std::move(updates));
  co_return r.changes;
}

QCoro::Task<qint64> SqlExecutor::customInsert(QString sql, SqlArgs args, TableUpdates updates) {
  Statement st{std::move(sql), std::move(args)};
  const StatementResult r = co_await execute(std::move(st), std::move(updates));
  co_return r.lastInsertRowId;
}

// Takes no declared updates, unlike the Batch method of the same name; a write that SQLite does
// not report by itself needs customUpdate.
QCoro::Task<void> SqlExecutor::customStatement(QString sql, SqlArgs args) {
  Statement st{std::move(sql), std::move(args)};
  co_await execute(std::move(st));
}

QCoro::Task<void> SqlExecutor::batch(Batch batch) {
  if (batch.statements().empty()) co_return;
  co_await executeBatch(batch.statements(), batch.updates());
}

QCoro::Task<qint64> SqlExecutor::updateColumns(const TableInfo& table, ColumnMap values, Where where) {
  // An UPDATE with nothing after SET is not valid SQL, so this check must come before the
  // statement is built.
  if (values.empty()) co_return 0;
  Statement st = updateStatement(table, values, where);
  const StatementResult r = co_await execute(std::move(st), writeOf(table, UpdateKind::update));
  co_return r.changes;
}

QCoro::Task<qint64> SqlExecutor::deleteWhere(const TableInfo& table, Where where) {
  Statement st = deleteStatement(table, where);
  const StatementResult r = co_await execute(std::move(st), writeOf(table, UpdateKind::remove));
  co_return r.changes;
}

}  // namespace vn::db
