// The opening protocol, the statement lock, transactions and notifications.
#include "shared/core/db/database.h"

#include "shared/core/db/typed/codec.h"
#include "shared/core/diagnostics/ignored_failure.h"

namespace vn::db {

namespace {

// Each attempt waits up to the session's busy timeout for the lock.
constexpr int kCommitAttempts = 3;

TableUpdates merged(TableUpdates declared, const TableUpdates& reported) {
  for (const TableUpdate& u : reported) addUpdate(declared, u);
  return declared;
}

}  // namespace

// Runs on the connection while the lock is held: the opening sequence, a
// transaction, or a savepoint inside one. Writes are published when the
// outermost scope commits.
class Database::Scope : public TransactionScope {
 public:
  // Transaction control statements. Arguments of co_await calls are named
  // locals here: GCC 12 destroys some temporaries inside co_await twice.
  static QCoro::Task<void> control(Connection& connection, QString sql) {
    Statement st{std::move(sql), {}};
    co_await connection.run(std::move(st));
  }

  enum class Kind { opening, transaction, savepoint };

  Scope(Database& db, Kind kind, Scope* parent = nullptr, QString name = {})
      : db_(db), kind_(kind), parent_(parent), name_(std::move(name)) {}

  ~Scope() override {
    if (kind_ == Kind::transaction && !finished_) db_.lock_.release();
  }

  QCoro::Task<StatementResult> execute(Statement st, TableUpdates declared = {}) override {
    StatementResult r = co_await db_.connection_->run(std::move(st));
    for (const TableUpdate& u : merged(std::move(declared), r.writes)) addUpdate(collected_, u);
    co_return r;
  }

  QCoro::Task<StatementResult> executeBatch(std::vector<Statement> statements, TableUpdates declared = {}) override {
    StatementResult r = co_await db_.connection_->runBatch(std::move(statements));
    for (const TableUpdate& u : merged(std::move(declared), r.writes)) addUpdate(collected_, u);
    co_return r;
  }

  QCoro::Task<std::unique_ptr<TransactionScope>> beginTransaction() override {
    const QString name = QStringLiteral("vn_sp%1").arg(++db_.savepoints_);
    const QString sql = QStringLiteral("SAVEPOINT ") + name;
    co_await control(*db_.connection_, sql);
    co_return std::make_unique<Scope>(db_, Kind::savepoint, this, name);
  }

  QCoro::Task<void> commit() override {
    if (kind_ == Kind::savepoint) {
      const QString sql = QStringLiteral("RELEASE ") + name_;
      co_await control(*db_.connection_, sql);
      for (const TableUpdate& u : collected_) addUpdate(parent_->collected_, u);
      co_return;
    }
    if (kind_ == Kind::transaction) {
      std::exception_ptr error;
      // A commit refused for a lock leaves the transaction open, so it can
      // be tried again once the other connection has let go.
      for (int attempt = 1;; ++attempt) {
        error = nullptr;
        bool busy = false;
        try {
          co_await control(*db_.connection_, QStringLiteral("COMMIT"));
        } catch (const SqliteException& e) {
          error = std::current_exception();
          busy = e.busy();
        } catch (...) {
          error = std::current_exception();
        }
        if (!busy || attempt >= kCommitAttempts) break;
      }
      if (error) {
        co_await rollback();
        std::rethrow_exception(error);
      }
      finish();
    }
    db_.publish(collected_);
  }

  QCoro::Task<void> rollback() override {
    try {
      if (kind_ == Kind::savepoint) {
        const QString sql = QStringLiteral("ROLLBACK TO ") + name_ + QStringLiteral("; RELEASE ") + name_;
        co_await control(*db_.connection_, sql);
      } else if (kind_ == Kind::transaction) {
        co_await control(*db_.connection_, QStringLiteral("ROLLBACK"));
      }
    } catch (...) {
      // The transaction ends either way; the caller sees the error that caused the rollback.
      diagnostics::ignoreFailure("db.rollback");
    }
    if (kind_ == Kind::transaction) finish();
  }

 private:
  void finish() {
    if (finished_) return;
    finished_ = true;
    db_.lock_.release();
  }

  Database& db_;
  Kind kind_;
  Scope* parent_;
  QString name_;
  TableUpdates collected_;
  bool finished_ = false;
};

QCoro::Task<void> Migrator::createTable(const TableInfo& table) {
  co_await executor_.customStatement(table.createTableStatement());
}

QCoro::Task<void> Migrator::createAll() {
  for (const TableInfo* table : tables_) co_await createTable(*table);
}

Database::Database(std::unique_ptr<Connection> connection)
    : context_(std::make_unique<QObject>()),
      connection_(std::move(connection)),
      lock_(context_.get()),
      hub_(std::make_shared<ChangeHub>()) {}

Database::~Database() = default;

QCoro::Task<void> Database::onCreate(Migrator& migrator) { co_await migrator.createAll(); }

QCoro::Task<void> Database::onUpgrade(Migrator&, int, int) { co_return; }

QCoro::Task<void> Database::beforeOpen(SqlExecutor&, const OpeningDetails&) { co_return; }

void Database::onNewerSchema(int) {}

QCoro::Task<void> Database::ensureOpen() {
  if (opened_) co_return;
  Scope opening(*this, Scope::Kind::opening);
  const auto rows = co_await opening.customSelect(QStringLiteral("PRAGMA user_version"));
  const int stored = rows.empty() ? 0 : static_cast<int>(Codec<qint64>::fromSql(rows.front().values().front()));
  const int target = schemaVersion();
  Migrator migrator(opening, allSchemaEntities());
  if (stored == 0) {
    co_await onCreate(migrator);
  } else if (stored < target) {
    co_await onUpgrade(migrator, stored, target);
  } else if (stored > target) {
    // A file from a newer build: opened as it is, its version never lowered.
    onNewerSchema(stored);
  }
  const OpeningDetails details{stored, std::max(stored, target)};
  co_await beforeOpen(opening, details);
  if (stored < target) {
    const QString storeVersion = QStringLiteral("PRAGMA user_version = %1").arg(target);
    co_await opening.customStatement(storeVersion);
  }
  opened_ = true;
  co_await opening.commit();
}

QCoro::Task<StatementResult> Database::execute(Statement st, TableUpdates declared) {
  co_await lock_.acquire();
  AsyncLockGuard guard(lock_);
  co_await ensureOpen();
  StatementResult r = co_await connection_->run(std::move(st));
  publish(merged(std::move(declared), r.writes));
  co_return r;
}

QCoro::Task<StatementResult> Database::executeBatch(std::vector<Statement> statements, TableUpdates declared) {
  co_await lock_.acquire();
  AsyncLockGuard guard(lock_);
  co_await ensureOpen();
  StatementResult r = co_await connection_->runBatch(std::move(statements));
  publish(merged(std::move(declared), r.writes));
  co_return r;
}

QCoro::Task<std::unique_ptr<TransactionScope>> Database::beginTransaction() {
  co_await lock_.acquire();
  // From here the scope owns the lock and gives it back however it ends.
  auto scope = std::make_unique<Scope>(*this, Scope::Kind::transaction);
  co_await ensureOpen();
  co_await Scope::control(*connection_, QStringLiteral("BEGIN"));
  co_return scope;
}

void Database::notifyUpdates(const TableUpdates& updates) { publish(updates); }

void Database::publish(const TableUpdates& updates) {
  if (updates.empty()) return;
  hub_->publish(widenUpdates(updates, changeRules()));
}

QCoro::Task<void> Database::close() {
  co_await lock_.acquire();
  AsyncLockGuard guard(lock_);
  co_await connection_->close();
}

}  // namespace vn::db
