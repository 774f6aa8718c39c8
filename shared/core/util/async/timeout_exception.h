// TimeoutException: the error of work that did not finish within its limit,
// so catchers can tell a time-out from every other failure.
#pragma once

#include <QString>

#include <chrono>
#include <stdexcept>

namespace vn::async {

class TimeoutException : public std::runtime_error {
 public:
  // "TimeoutException after 20000 ms: Opening the file"
  TimeoutException(const QString& what, std::chrono::milliseconds limit)
      : std::runtime_error(QStringLiteral("TimeoutException after %1 ms: %2")
                               .arg(limit.count())
                               .arg(what)
                               .toStdString()),
        limit_(limit) {}

  std::chrono::milliseconds limit() const { return limit_; }

 private:
  std::chrono::milliseconds limit_;
};

}  // namespace vn::async
