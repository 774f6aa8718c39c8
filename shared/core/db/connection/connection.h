// Connections that run one SQLite database for the database object: on a
// worker thread of its own, or on the caller's thread for in-memory demo data.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "shared/core/db/connection/sqlite_session.h"

namespace vn::db {

// Runs statements in the order they arrive; results come back to the caller's thread.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual QCoro::Task<StatementResult> run(Statement st) = 0;
  virtual QCoro::Task<StatementResult> runBatch(std::vector<Statement> statements) = 0;
  // Closes the database once every statement sent before has finished.
  virtual QCoro::Task<void> close() = 0;
};

// A connection whose SQLite lives on a thread that serves it alone. The path
// may still be unknown when the connection is made: `pathSource` is asked on
// the worker, before the file opens. Writes the file refuses are reported to
// `refusals`, if given.
class WorkerConnection : public Connection {
 public:
  explicit WorkerConnection(std::function<QString()> pathSource, std::shared_ptr<WriteRefusals> refusals = {});
  ~WorkerConnection() override;

  QCoro::Task<StatementResult> run(Statement st) override;
  QCoro::Task<StatementResult> runBatch(std::vector<Statement> statements) override;
  QCoro::Task<void> close() override;

 private:
  // Sends `job` to the worker and resumes the caller on its own thread with the result.
  QCoro::Task<StatementResult> submit(std::function<StatementResult(SqliteSession&)> job);
  void stopThread();

  struct Worker;
  QThread thread_;
  std::unique_ptr<QObject> resumeContext_;
  QObject* worker_ = nullptr;
  std::shared_ptr<Worker> state_;
  bool closed_ = false;
};

// A connection that runs SQLite directly on the calling thread.
class InlineConnection : public Connection {
 public:
  // ":memory:" or a file path.
  explicit InlineConnection(const QString& path = QStringLiteral(":memory:"));

  QCoro::Task<StatementResult> run(Statement st) override;
  QCoro::Task<StatementResult> runBatch(std::vector<Statement> statements) override;
  QCoro::Task<void> close() override;

 private:
  SqliteSession session_;
  QString path_;
  bool opened_ = false;
  void ensureOpen();
};

}  // namespace vn::db
