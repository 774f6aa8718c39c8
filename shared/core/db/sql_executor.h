// What callers run statements through: the database itself or an open
// transaction. Typed reads and writes over table objects, hand-written SQL,
// batches and transactions, all awaited as QCoro tasks.
#pragma once

#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <vector>

#include "shared/core/db/typed/statements.h"

namespace vn::db {

class TransactionScope;

// Statements collected to run in one go, inside one transaction.
class Batch {
 public:
  template <class S, class Record>
  void insert(const Table<S>& table, const Record& record, InsertMode mode = InsertMode::insert) {
    add(insertStatement(table, table.checkedColumns(record, true), mode), {table.actualTableName(), UpdateKind::insert});
  }
  template <class S, class Record>
  void insertAll(const Table<S>& table, const std::vector<Record>& records, InsertMode mode = InsertMode::insert) {
    for (const Record& r : records) insert(table, r, mode);
  }
  // Inserts, or on a key conflict sets the record's own columns in the stored row.
  template <class S, class Record>
  void insertOnConflictUpdate(const Table<S>& table, const Record& record) {
    add(upsertStatement(table, table.checkedColumns(record, true), std::nullopt),
        {table.actualTableName(), UpdateKind::insert});
    addUpdate(updates_, {table.actualTableName(), UpdateKind::update});
  }
  template <class S, class Record>
  void insertAllOnConflictUpdate(const Table<S>& table, const std::vector<Record>& records) {
    for (const Record& r : records) insertOnConflictUpdate(table, r);
  }
  void deleteWhere(const TableInfo& table, const Where& where) {
    add(deleteStatement(table, where), {table.actualTableName(), UpdateKind::remove});
  }
  void customStatement(QString sql, SqlArgs args = {}, TableUpdates updates = {});

  const std::vector<Statement>& statements() const { return statements_; }
  const TableUpdates& updates() const { return updates_; }

 private:
  void add(Statement st, const TableUpdate& update);
  std::vector<Statement> statements_;
  TableUpdates updates_;
};

class SqlExecutor {
 public:
  virtual ~SqlExecutor() = default;

  // The primitives. `declared` names writes that SQLite does not report by
  // itself (such as a DELETE without WHERE, which empties a table at once).
  virtual QCoro::Task<StatementResult> execute(Statement st, TableUpdates declared = {}) = 0;
  virtual QCoro::Task<StatementResult> executeBatch(std::vector<Statement> statements, TableUpdates declared = {}) = 0;
  virtual QCoro::Task<std::unique_ptr<TransactionScope>> beginTransaction() = 0;

  // Hand-written SQL.
  QCoro::Task<std::vector<ResultRow>> customSelect(QString sql, SqlArgs args = {});
  // Returns the number of rows changed.
  QCoro::Task<qint64> customUpdate(QString sql, SqlArgs args = {}, TableUpdates updates = {});
  // Returns the row id of the inserted row.
  QCoro::Task<qint64> customInsert(QString sql, SqlArgs args = {}, TableUpdates updates = {});
  QCoro::Task<void> customStatement(QString sql, SqlArgs args = {});
  QCoro::Task<void> batch(Batch batch);

  template <class S>
  QCoro::Task<std::vector<typename S::Row>> select(const Table<S>& table, Query query = {}) {
    const StatementResult r = co_await execute(selectStatement(table, query));
    std::vector<typename S::Row> rows;
    rows.reserve(r.rows.size());
    for (const ResultRow& row : r.rows) rows.push_back(table.map(row));
    co_return rows;
  }

  // The first row the query yields, or none.
  template <class S>
  QCoro::Task<std::optional<typename S::Row>> selectFirst(const Table<S>& table, Query query = {}) {
    query.limit = 1;
    auto rows = co_await select(table, std::move(query));
    if (rows.empty()) co_return std::nullopt;
    co_return std::move(rows.front());
  }

  // Validates as an insert, writes, and returns the new row's SQLite row id.
  template <class S, class Record>
  QCoro::Task<qint64> insert(const Table<S>& table, const Record& record, InsertMode mode = InsertMode::insert) {
    Statement st = insertStatement(table, table.checkedColumns(record, true), mode);
    const StatementResult r = co_await execute(std::move(st), writeOf(table, UpdateKind::insert));
    co_return r.lastInsertRowId;
  }

  // Inserts, or on a key conflict sets the record's own columns in the stored
  // row; columns the record leaves out keep their stored values.
  template <class S, class Record>
  QCoro::Task<qint64> insertOnConflictUpdate(const Table<S>& table, const Record& record) {
    Statement st = upsertStatement(table, table.checkedColumns(record, true), std::nullopt);
    const StatementResult r = co_await execute(std::move(st), upsertUpdates(table));
    co_return r.lastInsertRowId;
  }

  // Inserts `record`, or on a key conflict sets the columns of `onConflict`
  // (a partial row, or a column map whose values may be SQL expressions).
  template <class S, class Record, class Update>
  QCoro::Task<qint64> upsert(const Table<S>& table, const Record& record, const Update& onConflict) {
    ColumnMap update;
    if constexpr (std::is_same_v<Update, ColumnMap>) {
      update = onConflict;
    } else {
      update = table.checkedColumns(onConflict, false);
    }
    Statement st = upsertStatement(table, table.checkedColumns(record, true), update);
    const StatementResult r = co_await execute(std::move(st), upsertUpdates(table));
    co_return r.lastInsertRowId;
  }

  // Sets the present columns of `values` in the rows `where` selects and
  // returns how many changed; with no present column nothing runs and 0 comes back.
  template <class S>
  QCoro::Task<qint64> update(const Table<S>& table, const typename S::Companion& values, Where where) {
    co_return co_await updateColumns(table, table.checkedColumns(values, false), std::move(where));
  }
  QCoro::Task<qint64> updateColumns(const TableInfo& table, ColumnMap values, Where where);

  // Returns the number of rows deleted.
  QCoro::Task<qint64> deleteWhere(const TableInfo& table, Where where);

  // Runs `body` inside a transaction: committed when it returns, rolled back
  // when it throws (the error then reaches the caller). Inside a transaction
  // a nested one becomes a savepoint.
  template <class Body>
  auto transaction(Body body) -> std::invoke_result_t<Body, SqlExecutor&>;

 private:
  // Built outside the coroutines: GCC 12 cannot copy an initializer list into a coroutine frame.
  static TableUpdates writeOf(const TableInfo& table, UpdateKind kind) { return {{table.actualTableName(), kind}}; }
  static TableUpdates upsertUpdates(const TableInfo& table) {
    return {{table.actualTableName(), UpdateKind::insert}, {table.actualTableName(), UpdateKind::update}};
  }
};

// An open transaction (or savepoint); statements sent through it run inside it.
class TransactionScope : public SqlExecutor {
 public:
  virtual QCoro::Task<void> commit() = 0;
  virtual QCoro::Task<void> rollback() = 0;
};

template <class Body>
auto SqlExecutor::transaction(Body body) -> std::invoke_result_t<Body, SqlExecutor&> {
  using T = typename std::invoke_result_t<Body, SqlExecutor&>::value_type;
  std::unique_ptr<TransactionScope> scope = co_await beginTransaction();
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await body(*scope);
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      co_await scope->rollback();
      std::rethrow_exception(error);
    }
    co_await scope->commit();
  } else {
    std::optional<T> result;
    try {
      result.emplace(co_await body(*scope));
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      co_await scope->rollback();
      std::rethrow_exception(error);
    }
    co_await scope->commit();
    co_return std::move(*result);
  }
}

}  // namespace vn::db
