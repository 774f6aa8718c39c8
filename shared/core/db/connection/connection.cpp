// The worker-thread and same-thread connections.
#include "shared/core/db/connection/connection.h"

#include <sqlite3.h>

#include <QMetaObject>

namespace vn::db {

// What the worker thread works on. Each queued job holds its own shared_ptr to it, so the session
// exists for as long as a job that uses it.
struct WorkerConnection::Worker {
  std::function<QString()> pathSource;
  std::shared_ptr<WriteRefusals> refusals;
  SqliteSession session;
  std::exception_ptr openError;
  bool opened = false;

  // Runs on the worker thread only.
  void ensureOpen() {
    // A failed open is not tried again: openError stays set, and submit rethrows it for each later
    // statement.
    if (opened || openError) return;
    try {
      setSqliteTempDirectoryOnce();
      session.open(pathSource(), refusals);
      opened = true;
    } catch (...) {
      openError = std::current_exception();
    }
  }
};

namespace {

// Suspends the caller until the worker has run the job and posted its result back.
struct WorkerAwaiter {
  WorkerAwaiter(QObject* w, QObject* context, std::function<StatementResult()> j)
      : worker(w), resumeContext(context), job(std::move(j)) {}

  QObject* worker;
  // Becomes null once the connection has destroyed its context object; a job that finishes after
  // that drops its result and leaves the caller suspended.
  QPointer<QObject> resumeContext;
  std::function<StatementResult()> job;
  StatementResult result;
  std::exception_ptr error;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> caller) {
    // Capturing this works because the awaiter lives in the suspended caller's frame, which has to
    // stay alive until the job has run.
    QMetaObject::invokeMethod(
        worker,
        [this, caller, context = resumeContext] {
          try {
            result = job();
          } catch (...) {
            // An exception must not escape into the worker's event loop, so it is carried over and
            // rethrown by await_resume on the caller's side.
            error = std::current_exception();
          }
          // Posting the resume has to be the last step: the caller may then finish and destroy
          // this awaiter. The context is therefore a copy in the lambda, not read through this.
          if (context) QMetaObject::invokeMethod(context, [caller] { caller.resume(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
  }
  StatementResult await_resume() {
    if (error) std::rethrow_exception(error);
    return std::move(result);
  }
};

}  // namespace

// resumeContext_ belongs to the thread that constructs the connection, and results are delivered
// there whichever thread sent the statement.
WorkerConnection::WorkerConnection(std::function<QString()> pathSource, std::shared_ptr<WriteRefusals> refusals)
    : resumeContext_(std::make_unique<QObject>()), state_(std::make_shared<Worker>()) {
  state_->pathSource = std::move(pathSource);
  state_->refusals = std::move(refusals);
  thread_.setObjectName(QStringLiteral("vn-database"));
  auto* worker = new QObject;
  worker->moveToThread(&thread_);
  // The worker object lives on the thread, so it is deleted there as the thread finishes, and
  // worker_ owns nothing.
  QObject::connect(&thread_, &QThread::finished, worker, &QObject::deleteLater);
  worker_ = worker;
  thread_.start();
  // Open the file as soon as the worker runs, so the first statement finds it ready.
  QMetaObject::invokeMethod(worker_, [state = state_] { state->ensureOpen(); }, Qt::QueuedConnection);
}

WorkerConnection::~WorkerConnection() { stopThread(); }

// Must not be called on the worker thread, where the blocking call would wait for itself. After
// close() the thread has already ended and this does nothing.
void WorkerConnection::stopThread() {
  if (!thread_.isRunning()) return;
  // Blocking, so every statement queued before still runs and the file is closed cleanly.
  QMetaObject::invokeMethod(worker_, [state = state_] { state->session.close(); }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

// Arguments of co_await calls are built as named locals throughout: GCC 12
// destroys temporaries made inside a co_await expression twice.
QCoro::Task<StatementResult> WorkerConnection::submit(std::function<StatementResult(SqliteSession&)> job) {
  // Thrown inside a coroutine, so the error reaches the caller when the task is awaited.
  if (closed_) throw SqliteException(SQLITE_MISUSE, QStringLiteral("the database connection is closed"));
  std::function<StatementResult()> onWorker = [state = state_, job = std::move(job)] {
    state->ensureOpen();
    if (state->openError) std::rethrow_exception(state->openError);
    return job(state->session);
  };
  WorkerAwaiter awaiter(worker_, resumeContext_.get(), std::move(onWorker));
  co_return co_await awaiter;
}

QCoro::Task<StatementResult> WorkerConnection::run(Statement st) {
  std::function<StatementResult(SqliteSession&)> job = [st = std::move(st)](SqliteSession& s) { return s.run(st); };
  co_return co_await submit(std::move(job));
}

QCoro::Task<StatementResult> WorkerConnection::runBatch(std::vector<Statement> statements) {
  std::function<StatementResult(SqliteSession&)> job = [sts = std::move(statements)](SqliteSession& s) {
    return s.runBatch(sts);
  };
  co_return co_await submit(std::move(job));
}

QCoro::Task<void> WorkerConnection::close() {
  if (closed_ || !thread_.isRunning()) co_return;
  // Queued behind every statement already sent.
  std::function<StatementResult(SqliteSession&)> job = [](SqliteSession& s) {
    s.close();
    return StatementResult{};
  };
  co_await submit(std::move(job));
  closed_ = true;
  thread_.quit();
  thread_.wait();
}

InlineConnection::InlineConnection(const QString& path) : path_(path) {}

void InlineConnection::ensureOpen() {
  if (opened_) return;
  setSqliteTempDirectoryOnce();
  session_.open(path_);
  opened_ = true;
}

// SQLite runs within this call and blocks the calling thread for as long as the statement takes;
// no event loop is needed for the result.
QCoro::Task<StatementResult> InlineConnection::run(Statement st) {
  ensureOpen();
  co_return session_.run(st);
}

QCoro::Task<StatementResult> InlineConnection::runBatch(std::vector<Statement> statements) {
  ensureOpen();
  co_return session_.runBatch(statements);
}

// opened_ stays true, so a later statement does not open the path again but fails in the session
// with SQLITE_MISUSE.
QCoro::Task<void> InlineConnection::close() {
  session_.close();
  co_return;
}

}  // namespace vn::db
