// The readability check of one file: status, open and a first read on the
// thread pool, each awaited within its limit. The file descriptor never
// leaves the worker, so a step that answers after its time-out still closes
// what it opened.
#include "shared/features/library/import_errors/preflight_file.h"

#include <QFile>
#include <QMetaObject>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/path_name.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/core/util/async/timeout_exception.h"
#include "shared/core/util/async/wait_any.h"
#include "shared/core/util/async/with_timeout.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/features/library/import_errors/import_exception.h"

namespace vn::importerrors {

namespace {

constexpr qsizetype kProbeBytes = 4096;

struct Settled {
  std::optional<qint64> size;  // none: the file does not exist
  std::exception_ptr error;
};

QCoro::Task<std::optional<Settled>> settle(QCoro::Task<std::optional<qint64>> task) {
  Settled settled;
  try {
    settled.size = co_await std::move(task);
  } catch (...) {
    settled.error = std::current_exception();
  }
  co_return settled;
}

void runHook(const PreflightOptions& options, PreflightStep step) {
  if (options.beforeStep) options.beforeStep(step);
}

// The file's size, or none when nothing is at the path.
std::optional<qint64> statusOf(const QString& path, const PreflightOptions& options) {
  runHook(options, PreflightStep::status);
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) == 0) return static_cast<qint64>(info.st_size);
  const int error = errno;
  if (error == ENOENT || error == ENOTDIR) return std::nullopt;
  throw platform::FileSystemError(QStringLiteral("Cannot read the file's status"), path,
                                  platform::OsError::fromErrno(error));
}

// One open, read and close on the worker; `opened` and `finished` open on the
// calling thread, which also releases the last hold on the state.
struct ReadAttempt {
  async::AsyncGate opened;
  async::AsyncGate finished;
  std::exception_ptr error;  // written before `finished` is posted
};

void post(std::shared_ptr<ReadAttempt> attempt, async::AsyncGate ReadAttempt::*gate) {
  async::AsyncGate* target = &((*attempt).*gate);
  QMetaObject::invokeMethod(
      target, [attempt = std::move(attempt), gate] { ((*attempt).*gate).open(); }, Qt::QueuedConnection);
}

// The worker's own hold goes with the last event, so the state is always
// released on the calling thread.
void openAndRead(const QString& path, const PreflightOptions& options, std::shared_ptr<ReadAttempt> attempt) {
  try {
    runHook(options, PreflightStep::open);
    int fd = -1;
    do {
      fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      throw platform::FileSystemError(QStringLiteral("Cannot open file"), path, platform::OsError::fromErrno(errno));
    }
    post(attempt, &ReadAttempt::opened);
    int readError = 0;
    try {
      runHook(options, PreflightStep::read);
      char buffer[kProbeBytes];
      ssize_t got = -1;
      do {
        got = ::read(fd, buffer, sizeof buffer);
      } while (got < 0 && errno == EINTR);
      if (got < 0) readError = errno;
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    if (readError != 0) {
      throw platform::FileSystemError(QStringLiteral("Cannot read file"), path, platform::OsError::fromErrno(readError));
    }
  } catch (...) {
    attempt->error = std::current_exception();
  }
  post(std::move(attempt), &ReadAttempt::finished);
}

// Built outside the coroutines: GCC 12 cannot place an initializer list in a
// coroutine frame.
std::vector<async::AsyncGate*> gates(async::AsyncGate* first, async::AsyncGate* second = nullptr) {
  std::vector<async::AsyncGate*> out{first};
  if (second) out.push_back(second);
  return out;
}

// GCC 12 destroys temporaries inside a co_await expression twice and
// resumes a dead frame after `if (co_await ...)`: every awaited task below is
// a named local and every result is stored before it is tested.
QCoro::Task<void> checkStatus(const QString& path, const QString& name, const PreflightOptions& options) {
  QCoro::Task<std::optional<qint64>> work = async::onWorker([path, options]() { return statusOf(path, options); });
  QCoro::Task<std::optional<Settled>> settled = settle(std::move(work));
  QCoro::Task<std::optional<Settled>> timed = async::withTimeout(std::move(settled), options.statusLimit);
  const std::optional<Settled> result = co_await timed;
  if (!result) throw async::TimeoutException(QStringLiteral("Reading the file's status"), options.statusLimit);
  if (result->error) std::rethrow_exception(result->error);
  if (!result->size) throw ImportException(ImportProblem::missing, name);
  if (*result->size == 0) throw ImportException(ImportProblem::empty, name);
}

QCoro::Task<void> readStart(const QString& path, const PreflightOptions& options) {
  auto attempt = std::make_shared<ReadAttempt>();
  QThreadPool::globalInstance()->start([path, options, attempt]() mutable { openAndRead(path, options, std::move(attempt)); });
  const std::vector<async::AsyncGate*> openedOrFinished = gates(&attempt->opened, &attempt->finished);
  QCoro::Task<bool> openWait = async::waitForAny(openedOrFinished, options.openLimit);
  const bool opened = co_await openWait;
  if (!opened) throw async::TimeoutException(QStringLiteral("Opening the file"), options.openLimit);
  if (!attempt->finished.isOpen()) {
    const std::vector<async::AsyncGate*> finished = gates(&attempt->finished);
    QCoro::Task<bool> readWait = async::waitForAny(finished, options.readLimit);
    const bool read = co_await readWait;
    if (!read) throw async::TimeoutException(QStringLiteral("Reading the file"), options.readLimit);
  }
  if (attempt->error) std::rethrow_exception(attempt->error);
}

}  // namespace

QCoro::Task<void> preflightFile(QString path, PreflightOptions options) {
  const QString name = storage::lastPathComponent(path);
  std::exception_ptr failure;
  try {
    QCoro::Task<void> status = checkStatus(path, name, options);
    co_await status;
    QCoro::Task<void> read = readStart(path, options);
    co_await read;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw ImportException::from(failure, name);
}

}  // namespace vn::importerrors
