// A failed file operation as an exception: what was being done, the path it
// was done to, and the operating system's error (in Windows codes) when the
// failure came with one. Code that turns a failed QFile or std::filesystem
// call into an exception throws this, so every catcher sorts it the same way.
#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

#include "shared/core/platform/os_error.h"

namespace vn::platform {

class FileSystemError : public std::runtime_error {
 public:
  FileSystemError(QString message, QString path, std::optional<OsError> osError = std::nullopt);

  // The operation's own description, e.g. "Cannot open file"; may be empty.
  const QString& message() const { return message_; }
  const QString& path() const { return path_; }
  const std::optional<OsError>& osError() const { return osError_; }

 private:
  QString message_;
  QString path_;
  std::optional<OsError> osError_;
};

// The operating-system error of a FileSystemError; none for any other error.
std::optional<OsError> osErrorOf(std::exception_ptr error);
// Whether the error is a FileSystemError.
bool isFileSystemError(std::exception_ptr error);

}  // namespace vn::platform
