// Shared by the database suites: awaiting tasks, in-memory, new and raw file
// databases, and a connection that counts the statements it runs.
#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include "shared/core/db/app_database.h"
#include "tests/support/await_task.h"

namespace vn::db::test {

using vn::test::await;

// A temporary folder in memory where the system has one, so the many small
// commits of the schema steps do not wait for the disk.
class ScratchDir : public QTemporaryDir {
 public:
  ScratchDir();
};

// The path of a new library database file placed in `dir`, copied from the
// one made once for the test program.
QString newLibraryIn(const QTemporaryDir& dir);

// Real SQLite underneath; counts the statements that reach it (a batch counts
// once), and when given a log, keeps the SQL of each (a batch's one by one).
// Closing is counted in `closes`.
class CountingConnection : public Connection {
 public:
  explicit CountingConnection(const QString& path = QStringLiteral(":memory:"), int* counter = nullptr,
                              QStringList* log = nullptr, int* closes = nullptr)
      : inner_(path), counter_(counter), log_(log), closes_(closes) {}
  QCoro::Task<StatementResult> run(Statement st) override {
    if (counter_) ++*counter_;
    if (log_) log_->append(st.sql);
    co_return co_await inner_.run(std::move(st));
  }
  QCoro::Task<StatementResult> runBatch(std::vector<Statement> statements) override {
    if (counter_) ++*counter_;
    for (const Statement& st : statements) {
      if (log_) log_->append(st.sql);
    }
    co_return co_await inner_.runBatch(std::move(statements));
  }
  QCoro::Task<void> close() override {
    if (closes_) ++*closes_;
    co_await inner_.close();
  }

 private:
  InlineConnection inner_;
  int* counter_;
  QStringList* log_;
  int* closes_;
};

inline std::unique_ptr<AppDatabase> memoryDatabase(int* statementCounter = nullptr) {
  return std::make_unique<AppDatabase>(std::make_unique<CountingConnection>(QStringLiteral(":memory:"), statementCounter));
}

// The smallest valid book row: the five columns an insert requires.
inline BooksCompanion minimalBook(const QString& id, const QDateTime& addedAt = QDateTime::fromSecsSinceEpoch(1714557600)) {
  return BooksCompanion::insert(id, QStringLiteral("Title ") + id, id + QStringLiteral(".mp3"), 60000, addedAt);
}

// Runs raw SQL on a database file outside the database object.
void rawExec(const QString& path, const QString& sql);
qint64 rawUserVersion(const QString& path);

}  // namespace vn::db::test
