// The disk reads of the health checks and their timed runs on the probe threads.
#include "desktop/data/library/file_reads.h"

#include "shared/core/util/async/timeout_exception.h"
#include "shared/core/util/async/with_timeout.h"
#include "shared/core/util/async/worker_task.h"

#include <QFileInfo>
#include <QThreadPool>

#include <stdexcept>

namespace vn::desktoplibrary {

namespace {

// As many threads as probes are in flight at once: when every one of them
// is stuck, the next reads wait in the queue and time out in turn.
constexpr int kProbeThreads = 16;

template <class T>
QCoro::Task<T> timed(std::function<T()> read, std::chrono::milliseconds limit) {
  // The outer none is a time-out, the inner one a failed read.
  auto attempt = [read = std::move(read)]() -> std::optional<std::optional<T>> {
    try {
      return std::optional<T>(read());
    } catch (...) {
      return std::optional<T>();
    }
  };
  QCoro::Task<std::optional<std::optional<T>>> reading = async::onWorkerIn(fileProbePool(), std::move(attempt));
  QCoro::Task<std::optional<std::optional<T>>> timing = async::withTimeout(std::move(reading), limit);
  const std::optional<std::optional<T>> answer = co_await std::move(timing);
  if (!answer) throw async::TimeoutException(QStringLiteral("Reading a library file"), limit);
  if (!*answer) throw std::runtime_error("The file could not be read");
  co_return **answer;
}

}  // namespace

FileReads FileReads::disk() {
  FileReads reads;
  reads.isFile = [](const QString& path) { return QFileInfo(path).isFile(); };
  reads.size = [](const QString& path) -> std::optional<qint64> {
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    return info.size();
  };
  reads.isDir = [](const QString& path) { return QFileInfo(path).isDir(); };
  return reads;
}

QThreadPool* fileProbePool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;  // never deleted, see the header
    made->setMaxThreadCount(kProbeThreads);
    return made;
  }();
  return pool;
}

QCoro::Task<bool> probeWithin(std::function<bool()> read, std::chrono::milliseconds limit) {
  return timed<bool>(std::move(read), limit);
}

QCoro::Task<std::optional<qint64>> probeWithin(std::function<std::optional<qint64>()> read,
                                               std::chrono::milliseconds limit) {
  return timed<std::optional<qint64>>(std::move(read), limit);
}

}  // namespace vn::desktoplibrary
