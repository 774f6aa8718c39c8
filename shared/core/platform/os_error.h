// Operating-system errors in the Windows error codes that the app's message
// tables are written in. Linux reports errno values, which overlap those codes
// with other meanings (errno 5 is EIO, 17 EEXIST, 32 EPIPE, 39 ENOTEMPTY, 112
// EHOSTDOWN), so an errno is only ever translated here, never looked up as a
// Windows code. Where nothing carries a number, the English system message is
// matched instead.
#pragma once

#include <QFileDevice>
#include <QString>

#include <optional>
#include <system_error>

namespace vn::platform {

// The Windows error codes the translation produces and the tables test.
namespace win32 {
inline constexpr int kFileNotFound = 2;        // ERROR_FILE_NOT_FOUND
inline constexpr int kPathNotFound = 3;        // ERROR_PATH_NOT_FOUND
inline constexpr int kAccessDenied = 5;        // ERROR_ACCESS_DENIED
inline constexpr int kNotSameDevice = 17;      // ERROR_NOT_SAME_DEVICE
inline constexpr int kWriteProtect = 19;       // ERROR_WRITE_PROTECT
inline constexpr int kSharingViolation = 32;   // ERROR_SHARING_VIOLATION
inline constexpr int kLockViolation = 33;      // ERROR_LOCK_VIOLATION
inline constexpr int kHandleDiskFull = 39;     // ERROR_HANDLE_DISK_FULL
inline constexpr int kUnexpectedNetworkError = 59;  // ERROR_UNEXP_NET_ERR
inline constexpr int kDiskFull = 112;          // ERROR_DISK_FULL
inline constexpr int kSemaphoreTimeout = 121;  // ERROR_SEM_TIMEOUT, what a share that stops answering gives
inline constexpr int kDirNotEmpty = 145;       // ERROR_DIR_NOT_EMPTY
inline constexpr int kAlreadyExists = 183;     // ERROR_ALREADY_EXISTS
inline constexpr int kFilenameTooLong = 206;   // ERROR_FILENAME_EXCED_RANGE
inline constexpr int kFileTooLarge = 223;      // ERROR_FILE_TOO_LARGE
inline constexpr int kNetworkUnreachable = 1231;  // ERROR_NETWORK_UNREACHABLE
inline constexpr int kHostUnreachable = 1232;     // ERROR_HOST_UNREACHABLE
inline constexpr int kTimeout = 1460;             // ERROR_TIMEOUT
}  // namespace win32

// The Windows code of an errno value; none where no Windows code means the
// same thing (the failure is then described by its message alone).
std::optional<int> windowsCodeForErrno(int errnoValue);

// A Windows code as the tables read it: an HRESULT wrapping a Windows error
// (0x8007xxxx) is reduced to its low 16 bits.
int reduceWindowsCode(int code);

// One operating-system error: its Windows code when it has one, and the
// English system message.
struct OsError {
  std::optional<int> windowsCode;
  QString message;

  bool operator==(const OsError&) const = default;

  // From an errno value, as reported by the failing call.
  static OsError fromErrno(int errnoValue);
  // From a std::error_code: the generic and system categories carry errno
  // values; any other category keeps only its message.
  static OsError fromErrorCode(const std::error_code& code);
  // From a failed QFile operation, with errno read right after the failing
  // call (0 when it was not captured). Without errno, Qt's message decides.
  static OsError fromFileError(QFileDevice::FileError error, int errnoAtFailure, const QString& qtMessage);
  // Last resort, from a message text alone (Qt's errorString, an FFmpeg log
  // line): the system message of a translated errno found in it gives that
  // code; the text is kept as the message.
  static OsError fromMessage(const QString& text);
  // A code that is already a Windows code (tables, tests).
  static OsError fromWindowsCode(int code, QString message = {});
};

// The disk (or the user's quota) is full: 39 or 112.
bool isDiskFull(const OsError& error);
// The volume refuses a file of that size (FAT's 4 GB limit): 223.
bool isFileTooLarge(const OsError& error);
// The file or a folder on its path does not exist: 2 or 3.
bool isMissing(const OsError& error);
// Access was refused, also on read-only media: 5 or 19.
bool isAccessDenied(const OsError& error);
// Another process holds the file: 32 or 33.
bool isInUse(const OsError& error);
// The operation gave up waiting (a share or server that stopped answering): 121 or 1460.
bool isTimedOut(const OsError& error);

}  // namespace vn::platform
