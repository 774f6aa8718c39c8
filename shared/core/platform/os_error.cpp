// The errno -> Windows code table and the translations built on it.
#include "shared/core/platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace vn::platform {

namespace {

// Turns failures known by errno, std::error_code, QFile error or plain text into OsError values,
// and sorts those values into kinds. One table serves two lookups: by errno number, and by
// searching a text for the English message of each listed errno. A number is preferred to a text
// where both are at hand. The kind tests at the end look at the code alone, so an error without
// one answers false to each of them.
struct Translation {
  int errnoValue;
  int windowsCode;
};

// Only meanings that match; an errno missing here gets no code at all.
constexpr Translation kTranslations[] = {
    {ENOENT, win32::kFileNotFound},
    {ENOTDIR, win32::kPathNotFound},
    {EACCES, win32::kAccessDenied},
    {EPERM, win32::kAccessDenied},
    {EROFS, win32::kAccessDenied},
    {EXDEV, win32::kNotSameDevice},
    {EBUSY, win32::kSharingViolation},
    {ETXTBSY, win32::kSharingViolation},
    {ENOSPC, win32::kDiskFull},
    {EDQUOT, win32::kDiskFull},
    {ENOTEMPTY, win32::kDirNotEmpty},
    {EEXIST, win32::kAlreadyExists},
    {ENAMETOOLONG, win32::kFilenameTooLong},
    {EFBIG, win32::kFileTooLarge},
    {ENETUNREACH, win32::kNetworkUnreachable},
    {EHOSTUNREACH, win32::kHostUnreachable},
    {EHOSTDOWN, win32::kHostUnreachable},
    {ESTALE, win32::kUnexpectedNetworkError},
    {ETIMEDOUT, win32::kSemaphoreTimeout},
};

// The system's English text of an errno, whatever the process locale.
QString englishMessage(int errnoValue) {
  // Null comes back for a number the C library does not know. The text is never localized, which
  // the search in fromMessage depends on.
  if (const char* text = strerrordesc_np(errnoValue)) return QString::fromUtf8(text);
  return QStringLiteral("Unknown error %1").arg(errnoValue);
}

// None of these texts contains a system message from the table, so fromMessage gives them no code.
QString fileErrorText(QFileDevice::FileError error) {
  switch (error) {
    case QFileDevice::ReadError: return QStringLiteral("The file could not be read");
    case QFileDevice::WriteError: return QStringLiteral("The file could not be written");
    case QFileDevice::OpenError: return QStringLiteral("The file could not be opened");
    case QFileDevice::RemoveError: return QStringLiteral("The file could not be removed");
    case QFileDevice::RenameError: return QStringLiteral("The file could not be renamed");
    case QFileDevice::CopyError: return QStringLiteral("The file could not be copied");
    case QFileDevice::ResizeError: return QStringLiteral("The file could not be resized");
    case QFileDevice::PermissionsError: return QStringLiteral("The file's permissions could not be changed");
    default: return QStringLiteral("File error");
  }
}

}  // namespace

std::optional<int> windowsCodeForErrno(int errnoValue) {
  for (const Translation& t : kTranslations) {
    // ENOSPC (28) gives 112, while errno 112, EHOSTDOWN, gives 1232.
    if (t.errnoValue == errnoValue) return t.windowsCode;
  }
  return std::nullopt;
}

int reduceWindowsCode(int code) {
  const auto bits = static_cast<quint32>(code);
  // The test is made on unsigned bits because such an HRESULT is negative as an int. 0x80070070
  // becomes 0x70, which is 112; a plain 112 passes through unchanged.
  if ((bits & 0xFFFF0000u) == 0x80070000u) return static_cast<int>(bits & 0xFFFFu);
  return code;
}

OsError OsError::fromErrno(int errnoValue) { return {windowsCodeForErrno(errnoValue), englishMessage(errnoValue)}; }

OsError OsError::fromErrorCode(const std::error_code& code) {
  if (!code) return {};
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
    return fromErrno(code.value());
  }
  // Another category's numbers are not errno values, so looking them up could give an unrelated
  // Windows code.
  return {std::nullopt, QString::fromStdString(code.message())};
}

OsError OsError::fromFileError(QFileDevice::FileError error, int errnoAtFailure, const QString& qtMessage) {
  if (error == QFileDevice::NoError) return {};
  // NoError has already won over a leftover errno; from here a captured errno wins over Qt's text.
  if (errnoAtFailure != 0) return fromErrno(errnoAtFailure);
  return fromMessage(qtMessage.isEmpty() ? fileErrorText(error) : qtMessage);
}

OsError OsError::fromMessage(const QString& text) {
  for (const Translation& t : kTranslations) {
    // The first matching row decides, so table order matters for a text holding two system
    // messages. "Cannot open a.mp3: permission denied" gives 5, as case is ignored.
    if (text.contains(englishMessage(t.errnoValue), Qt::CaseInsensitive)) return {t.windowsCode, text};
  }
  return {std::nullopt, text};
}

OsError OsError::fromWindowsCode(int code, QString message) { return {code, std::move(message)}; }

namespace {

bool codeIs(const OsError& error, std::initializer_list<int> codes) {
  if (!error.windowsCode) return false;
  // Reduced only for the comparison; the error keeps its code as it was given.
  const int code = reduceWindowsCode(*error.windowsCode);
  for (int c : codes) {
    if (c == code) return true;
  }
  return false;
}

}  // namespace

// The table yields 112 for a full disk, never 39: errno 39, ENOTEMPTY, becomes 145 and is not
// taken for one.
bool isDiskFull(const OsError& error) { return codeIs(error, {win32::kHandleDiskFull, win32::kDiskFull}); }
bool isFileTooLarge(const OsError& error) { return codeIs(error, {win32::kFileTooLarge}); }
bool isMissing(const OsError& error) { return codeIs(error, {win32::kFileNotFound, win32::kPathNotFound}); }
bool isAccessDenied(const OsError& error) { return codeIs(error, {win32::kAccessDenied, win32::kWriteProtect}); }
bool isInUse(const OsError& error) { return codeIs(error, {win32::kSharingViolation, win32::kLockViolation}); }
bool isTimedOut(const OsError& error) { return codeIs(error, {win32::kSemaphoreTimeout, win32::kTimeout}); }

}  // namespace vn::platform
