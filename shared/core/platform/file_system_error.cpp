// The text form of a file-system error.
#include "shared/core/platform/file_system_error.h"

namespace vn::platform {

namespace {

// "FileSystemError: Cannot open file, path = 'a.mp3' (OS Error: No such file or directory, code = 2)"
std::string describe(const QString& message, const QString& path, const std::optional<OsError>& osError) {
  QString text = QStringLiteral("FileSystemError: ") + message;
  if (!path.isEmpty()) text += QStringLiteral(", path = '%1'").arg(path);
  if (osError) {
    text += QStringLiteral(" (OS Error: ") + osError->message;
    if (osError->windowsCode) text += QStringLiteral(", code = %1").arg(*osError->windowsCode);
    text += QLatin1Char(')');
  }
  return text.toStdString();
}

}  // namespace

FileSystemError::FileSystemError(QString message, QString path, std::optional<OsError> osError)
    : std::runtime_error(describe(message, path, osError)),
      message_(std::move(message)),
      path_(std::move(path)),
      osError_(std::move(osError)) {}

std::optional<OsError> osErrorOf(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const FileSystemError& e) {
    return e.osError();
  } catch (...) {
    // Any other error is simply not a file-system one: a question answered,
    // not a failure dropped; the caller still holds the error and reports it.
    return std::nullopt;
  }
  return std::nullopt;
}

bool isFileSystemError(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const FileSystemError&) {
    return true;
  } catch (...) {
    return false;  // as in osErrorOf: the answer, not a dropped failure
  }
  return false;
}

}  // namespace vn::platform
