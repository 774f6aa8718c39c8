// Reading a whole file.
#include "shared/core/platform/read_file.h"

#include "shared/core/platform/file_system_error.h"

#include <QFile>

#include <cerrno>

namespace vn::platform {

// Opens the file, reads it in one go and returns the bytes; a failure of either step leaves as an
// exception.
QByteArray readFileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    // Copied at once, before the strings built below can overwrite errno.
    const int error = errno;
    throw FileSystemError(QStringLiteral("Cannot open file"), path,
                          OsError::fromFileError(file.error(), error, file.errorString()));
  }
  QByteArray bytes = file.readAll();
  // readAll() returns a short or empty array on failure, so only the error state tells.
  if (file.error() != QFileDevice::NoError) {
    throw FileSystemError(QStringLiteral("Cannot read file"), path,
                          OsError::fromFileError(file.error(), errno, file.errorString()));
  }
  return bytes;
}

}  // namespace vn::platform
