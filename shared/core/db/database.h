// The typed SQL layer's database: one connection, statements kept in order
// and out of running transactions, the opening protocol that creates or
// upgrades the schema before the first result, and change notifications.
#pragma once

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

#include "shared/core/db/async_lock.h"
#include "shared/core/db/change_rules.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/sql_executor.h"
#include "shared/core/db/table_watch.h"

namespace vn::db {

// The schema tool of the creation and upgrade steps.
class Migrator {
 public:
  Migrator(SqlExecutor& executor, std::vector<const TableInfo*> tables)
      : executor_(executor), tables_(std::move(tables)) {}

  // CREATE TABLE IF NOT EXISTS: nothing happens when the table is there,
  // whatever columns it has.
  QCoro::Task<void> createTable(const TableInfo& table);
  // Every table of the schema list, in list order.
  QCoro::Task<void> createAll();
  SqlExecutor& executor() { return executor_; }

 private:
  SqlExecutor& executor_;
  std::vector<const TableInfo*> tables_;
};

// What the opening sequence found and did.
struct OpeningDetails {
  int versionBefore = 0;  // 0 for a new database
  int versionNow = 0;
  bool wasCreated() const { return versionBefore == 0; }
};

class Database : public SqlExecutor {
 public:
  explicit Database(std::unique_ptr<Connection> connection);
  ~Database() override;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  virtual int schemaVersion() const = 0;
  virtual std::vector<const TableInfo*> allSchemaEntities() = 0;

  QCoro::Task<StatementResult> execute(Statement st, TableUpdates declared = {}) override;
  QCoro::Task<StatementResult> executeBatch(std::vector<Statement> statements, TableUpdates declared = {}) override;
  QCoro::Task<std::unique_ptr<TransactionScope>> beginTransaction() override;

  // Runs `query` now and after every write to one of `tables`.
  template <class T>
  std::shared_ptr<WatchedQuery<T>> watch(QStringList tables, std::function<QCoro::Task<T>()> query) {
    return WatchedQuery<T>::start(hub_, std::move(tables), std::move(query));
  }
  template <class S>
  std::shared_ptr<WatchedQuery<std::vector<typename S::Row>>> watchSelect(const Table<S>& table, Query query = {}) {
    return watch<std::vector<typename S::Row>>(
        {table.actualTableName()}, [this, &table, query]() { return select(table, query); });
  }

  // Every write, widened by the change rules.
  ChangeHub& changes() { return *hub_; }
  // Reports writes made where the layer cannot see them.
  void notifyUpdates(const TableUpdates& updates);

  // Ends the connection once the statements sent before have run.
  QCoro::Task<void> close();

 protected:
  // The migration strategy: creation, upgrade, and the opening step.
  virtual QCoro::Task<void> onCreate(Migrator& migrator);
  virtual QCoro::Task<void> onUpgrade(Migrator& migrator, int from, int to);
  virtual QCoro::Task<void> beforeOpen(SqlExecutor& executor, const OpeningDetails& details);
  // Called when the stored version is above schemaVersion(): no step runs
  // and the stored version stays as it is.
  virtual void onNewerSchema(int storedVersion);
  virtual std::vector<ChangeRule> changeRules() const { return {}; }

 private:
  class Scope;
  QCoro::Task<void> ensureOpen();
  void publish(const TableUpdates& updates);

  std::unique_ptr<QObject> context_;
  std::unique_ptr<Connection> connection_;
  AsyncLock lock_;
  std::shared_ptr<ChangeHub> hub_;
  bool opened_ = false;
  int savepoints_ = 0;
};

}  // namespace vn::db
