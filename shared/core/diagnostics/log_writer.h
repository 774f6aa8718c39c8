// The log's background writer: appends, trims and the start-up open run on
// it strictly in the order they were handed over. AppLog keeps one for the
// log of the process.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include "shared/core/storage/serial_worker.h"

#include <vector>

namespace vn::diagnostics {

// Rewrites the log with its last `keep` non-blank lines when it holds more
// than `keep` of them or is larger than `maxBytes`. Throws on I/O failure.
void trimLogFile(const QString& path, int keep, qint64 maxBytes);

class LogWriter {
 public:
  LogWriter() = default;
  // Finishes everything handed over first.
  ~LogWriter() = default;
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Sets the file, trims it, then appends `pending` in one write (these lines
  // do not count toward the periodic trim). The future holds the failure
  // text, empty on success.
  QFuture<QString> open(QString path, std::vector<QByteArray> pending);
  // Appends one line; every `trimEvery`-th appended line is followed by a trim.
  void append(QByteArray line);
  // Blocks until everything handed over so far has been done.
  void drain();

 private:
  void appendNow(const std::vector<QByteArray>& lines);

  // Touched only by the worker's thread.
  QString path_;
  long long appended_ = 0;
  // Last, so its thread stops before the fields above go.
  storage::SerialWorker worker_;
};

}  // namespace vn::diagnostics
