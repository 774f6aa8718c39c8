// FileReads: the file system as the health checks read it, and the probe
// threads those reads run on. A read into a share that stopped answering or
// a stalled disk can block for minutes, so none runs on the main thread and
// each is given up after a time limit: the caller learns it did not answer.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QThreadPool;

namespace vn::desktoplibrary {

struct FileReads {
  std::function<bool(const QString& path)> isFile;
  std::function<std::optional<qint64>(const QString& path)> size;  // none: not a measurable file
  std::function<bool(const QString& path)> isDir;

  static FileReads disk();
};

// How long one read may take before its file counts as unreachable.
inline constexpr std::chrono::milliseconds kFileReadLimit{5'000};

// The threads every blocking read of the library's files runs on. They are
// never joined: a read stuck in a dead mount must not hold up the exit.
QThreadPool* fileProbePool();

// Runs `read` on the probe threads. Throws async::TimeoutException when it
// has not answered within `limit` (its late answer is dropped), and a
// runtime_error when it failed.
QCoro::Task<bool> probeWithin(std::function<bool()> read, std::chrono::milliseconds limit);
QCoro::Task<std::optional<qint64>> probeWithin(std::function<std::optional<qint64>()> read,
                                               std::chrono::milliseconds limit);

}  // namespace vn::desktoplibrary
