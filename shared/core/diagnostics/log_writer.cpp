// The serialised writer thread behind AppLog.
#include "shared/core/diagnostics/log_writer.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <cstdio>
#include <stdexcept>

namespace vn::diagnostics {

namespace {

void printWriteError(const QString& what) {
  std::fprintf(stderr, "[AppLog] write error: %s\n", what.toLocal8Bit().constData());
}

}  // namespace

void trimLogFile(const QString& path, int keep, qint64 maxBytes) {
  QFile file(path);
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error(("Cannot read " + path + ": " + file.errorString()).toStdString());
  }
  const QByteArray content = file.readAll();
  file.close();
  std::vector<QByteArray> lines;
  for (const QByteArray& line : content.split('\n')) {
    // Blank lines are left out of the count, among them the empty piece that split() yields after
    // the final newline.
    if (!line.trimmed().isEmpty()) lines.push_back(line);
  }
  if (static_cast<int>(lines.size()) <= keep && content.size() <= maxBytes) return;
  QByteArray kept;
  const std::size_t first = lines.size() > static_cast<std::size_t>(keep) ? lines.size() - keep : 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    kept += lines[i];
    kept += '\n';
  }
  storage::writeFileAtomically(path, kept);
}

void LogWriter::appendNow(const std::vector<QByteArray>& lines) {
  if (path_.isEmpty() || lines.empty()) return;
  QByteArray data;
  for (const QByteArray& line : lines) {
    data += line;
    data += '\n';
  }
  QFile file(path_);
  // flush() is part of the check because QFile buffers: a full disk may show only when the buffer
  // is written out.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(data) != data.size() ||
      !file.flush()) {
    printWriteError(path_ + ": " + file.errorString());
  }
}

QFuture<QString> LogWriter::open(QString path, std::vector<QByteArray> pending) {
  // QPromise can only be moved; holding it by shared pointer keeps the job that captures it
  // copyable.
  auto promise = std::make_shared<QPromise<QString>>();
  QFuture<QString> future = promise->future();
  promise->start();
  worker_.post([this, promise, path = std::move(path), pending = std::move(pending)] {
    QString failure;
    // Assigned inside the job, not by the caller, so path_ stays with the worker's thread and
    // needs no lock.
    path_ = path;
    try {
      trimLogFile(path_, AppLog::kKeepLines, AppLog::kMaxBytes);
    } catch (const std::exception& e) {
      // A failed trim does not stop the opening: the pending lines are still appended and the text
      // goes to the caller through the future.
      failure = QString::fromUtf8(e.what());
    }
    appendNow(pending);
    promise->addResult(failure);
    promise->finish();
  });
  return future;
}

void LogWriter::append(QByteArray line) {
  worker_.post([this, line = std::move(line)] {
    // Lines handed over before open() are dropped here and do not count toward the next trim.
    if (path_.isEmpty()) return;
    appendNow({line});
    ++appended_;
    if (appended_ % AppLog::kTrimEvery != 0) return;
    try {
      trimLogFile(path_, AppLog::kKeepLines, AppLog::kMaxBytes);
    } catch (...) {
      // A failed periodic trim is retried by the next one.
    }
  });
}

void LogWriter::drain() { worker_.drain(); }

}  // namespace vn::diagnostics
