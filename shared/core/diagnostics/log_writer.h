// The log's one background writer: appends, trims and the start-up open run
// on it strictly in the order they were handed over.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vn::diagnostics {

// Rewrites the log with its last `keep` non-blank lines when it holds more
// than `keep` of them or is larger than `maxBytes`. Throws on I/O failure.
void trimLogFile(const QString& path, int keep, qint64 maxBytes);

class LogWriter {
 public:
  static LogWriter& instance();
  ~LogWriter();

  // Sets the file, trims it, then appends `pending` in one write (these lines
  // do not count toward the periodic trim). The future holds the failure
  // text, empty on success.
  QFuture<QString> open(QString path, std::vector<QByteArray> pending);
  // Appends one line; every `trimEvery`-th appended line is followed by a trim.
  void append(QByteArray line);
  // Blocks until everything handed over so far has been done.
  void drain();
  void resetForTests();

 private:
  LogWriter() = default;
  void post(std::function<void()> job);
  void loop();
  void appendNow(const std::vector<QByteArray>& lines);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
  // Owned by the writer thread.
  QString path_;
  long long appended_ = 0;
};

}  // namespace vn::diagnostics
