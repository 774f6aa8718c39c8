// Operating-system errors in Windows codes: the errno table, failures of real
// file operations, std::error_code, QFile errors and messages, and the proof
// that no raw errno is ever read as a Windows code.
#include "shared/core/platform/os_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace vn::platform {
namespace {

// Failures are turned into an OsError, a Windows code with a message, and its code, text and
// meaning are compared with fixed expectations. Tables feed known errno values, codes and texts to
// the conversions, while a fixture provokes real failures in a temporary folder. What a failing
// call leaves behind goes through fromErrno, fromErrorCode or fromFileError, and predicates such
// as isMissing and isDiskFull then judge the result. Later calls may overwrite errno, so the tests
// that read it clear it first and take it soon after the failure.
TEST(OsErrorTest, ErrnoTranslatesToTheWindowsCodesOfTheMessageTables) {
  const struct {
    int errnoValue;
    int windowsCode;
  } cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3},  {EACCES, 5},       {EPERM, 5},   {EROFS, 5},
      {EBUSY, 32},   {ETXTBSY, 32}, {ENOSPC, 112},     {EDQUOT, 112}, {EEXIST, 183},
      {ENAMETOOLONG, 206}, {EXDEV, 17}, {ENOTEMPTY, 145}, {ESTALE, 59}, {ETIMEDOUT, 121},
      {ENETUNREACH, 1231}, {EHOSTUNREACH, 1232}, {EHOSTDOWN, 1232},
  };
  for (const auto& c : cases) {
    // The mapping cannot be reversed: EACCES, EPERM and EROFS all become 5. The description names
    // the failing row, since the number alone says little.
    EXPECT_EQ(windowsCodeForErrno(c.errnoValue), c.windowsCode) << strerrordesc_np(c.errnoValue);
  }
}

// errno values that are also Windows codes with another meaning.
TEST(OsErrorTest, ARawErrnoIsNeverReadAsAWindowsCode) {
  const struct {
    int errnoValue;        // the Linux meaning
    int sameNumberOnWindows;
    // An empty value means the errno has no Windows counterpart. EIO and EPIPE are such rows, and
    // all four predicates must then be false.
    std::optional<int> expected;
    bool diskFull, missing, accessDenied, inUse;
  } cases[] = {
      {EIO, 5, std::nullopt, false, false, false, false},                 // not ERROR_ACCESS_DENIED
      {EEXIST, 17, win32::kAlreadyExists, false, false, false, false},    // not ERROR_NOT_SAME_DEVICE
      {EPIPE, 32, std::nullopt, false, false, false, false},              // not ERROR_SHARING_VIOLATION
      {ENOTEMPTY, 39, win32::kDirNotEmpty, false, false, false, false},   // not ERROR_HANDLE_DISK_FULL
      {EHOSTDOWN, 112, win32::kHostUnreachable, false, false, false, false},  // not ERROR_DISK_FULL
      {ENOENT, 2, win32::kFileNotFound, false, true, false, false},       // same number, same meaning
  };
  for (const auto& c : cases) {
    // The row proves something only while the errno really has this number. On a system that
    // numbers them differently the test stops here instead of passing for no reason.
    ASSERT_EQ(c.errnoValue, c.sameNumberOnWindows) << "the table speaks of this number";
    const OsError error = OsError::fromErrno(c.errnoValue);
    EXPECT_EQ(error.windowsCode, c.expected) << c.errnoValue;
    EXPECT_EQ(isDiskFull(error), c.diskFull) << c.errnoValue;
    EXPECT_EQ(isMissing(error), c.missing) << c.errnoValue;
    EXPECT_EQ(isAccessDenied(error), c.accessDenied) << c.errnoValue;
    EXPECT_EQ(isInUse(error), c.inUse) << c.errnoValue;
    EXPECT_EQ(error.message, QString::fromUtf8(strerrordesc_np(c.errnoValue)));
    // The generic category holds plain errno values, so both ways in must give equal errors.
    EXPECT_EQ(OsError::fromErrorCode(std::error_code(c.errnoValue, std::generic_category())), error);
  }
}

TEST(OsErrorTest, HelpersReadWindowsCodesAndWrappedOnes) {
  EXPECT_TRUE(isDiskFull(OsError::fromWindowsCode(39)));
  EXPECT_TRUE(isDiskFull(OsError::fromWindowsCode(112)));
  // 0x8007 marks a wrapped Windows code and the low 16 bits hold it: 0x0070 is 112, a full disk.
  // The value does not fit a positive int, hence the cast.
  EXPECT_TRUE(isDiskFull(OsError::fromWindowsCode(static_cast<int>(0x80070070u))));
  // The low bits are again 112, but 0x8004 is another facility, so the number must not be
  // unwrapped.
  EXPECT_FALSE(isDiskFull(OsError::fromWindowsCode(static_cast<int>(0x80040070u))));
  EXPECT_TRUE(isMissing(OsError::fromWindowsCode(2)));
  EXPECT_TRUE(isMissing(OsError::fromWindowsCode(3)));
  EXPECT_TRUE(isAccessDenied(OsError::fromWindowsCode(5)));
  EXPECT_TRUE(isAccessDenied(OsError::fromWindowsCode(19)));
  EXPECT_TRUE(isInUse(OsError::fromWindowsCode(32)));
  EXPECT_TRUE(isInUse(OsError::fromWindowsCode(33)));
  EXPECT_FALSE(isMissing(OsError{}));
  EXPECT_TRUE(isTimedOut(OsError::fromErrno(ETIMEDOUT)));
  // Two codes count as a timeout: this one and 121, which ETIMEDOUT translates to.
  EXPECT_TRUE(isTimedOut(OsError::fromWindowsCode(1460)));
  EXPECT_FALSE(isTimedOut(OsError::fromErrno(ESTALE)));
  // 0x0020 is 32. A code that is not wrapped, like 112 below, comes back unchanged.
  EXPECT_EQ(reduceWindowsCode(static_cast<int>(0x80070020u)), 32);
  EXPECT_EQ(reduceWindowsCode(112), 112);
}

class OsErrorFilesTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  // The POSIX calls need the name in the bytes of the file system. A pointer taken from the
  // returned temporary lasts only until the end of the full expression that uses it.
  QByteArray path(const QString& name) const { return QFile::encodeName(dir.filePath(name)); }
  // A failed ASSERT leaves only this helper; the calling test records the failure but runs on.
  void touch(const QString& name) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
};

// Each failure comes from a real call on real files.
TEST_F(OsErrorFilesTest, RealFailuresOfFileCalls) {
  touch("plain");
  // The inner folder keeps "full" from being empty, so the same folder serves both the mkdir and
  // the rmdir failure.
  ASSERT_TRUE(QDir(dir.path()).mkpath("full/inner"));
  // Linux file systems commonly limit one name to 255 bytes, so 300 letters fail for their length
  // before it matters whether the file exists.
  const QByteArray longName = path(QString(300, QLatin1Char('n')));
  const struct {
    const char* what;
    // Only lambdas without captures convert to a plain function pointer, so each case gets its
    // path through arg.
    int (*call)(const QByteArray&);
    QByteArray arg;
    int windowsCode;
  } cases[] = {
      {"open a missing file", [](const QByteArray& p) { return ::open(p.constData(), O_RDONLY); }, path("absent"), 2},
      {"open below a file", [](const QByteArray& p) { return ::open(p.constData(), O_RDONLY); }, path("plain/x"), 3},
      {"make an existing folder", [](const QByteArray& p) { return ::mkdir(p.constData(), 0700); }, path("full"), 183},
      {"remove a folder with content", [](const QByteArray& p) { return ::rmdir(p.constData()); }, path("full"), 145},
      {"open a name too long", [](const QByteArray& p) { return ::open(p.constData(), O_RDONLY); }, longName, 206},
  };
  for (const auto& c : cases) {
    // Successful calls do not reset errno, so a value left by an earlier case could pass for this
    // one.
    errno = 0;
    ASSERT_EQ(c.call(c.arg), -1) << c.what;
    const OsError error = OsError::fromErrno(errno);
    EXPECT_EQ(error.windowsCode, c.windowsCode) << c.what;
  }
  // The comma operator runs the call first and reads errno next, before the temporary path is
  // freed at the end of the expression.
  EXPECT_TRUE(isMissing(OsError::fromErrno((::open(path("absent").constData(), O_RDONLY), errno))));
  EXPECT_FALSE(isDiskFull(OsError::fromErrno((::rmdir(path("full").constData()), errno))))
      << "ENOTEMPTY is 39, which Windows uses for a full disk";
}

TEST_F(OsErrorFilesTest, AFullDeviceIsADiskFull) {
  // This device opens normally and refuses each write with ENOSPC, which gives a full disk without
  // filling one.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  errno = 0;
  EXPECT_EQ(::write(fd, "x", 1), -1);
  // Read before close, which may set errno itself.
  const OsError error = OsError::fromErrno(errno);
  ::close(fd);
  EXPECT_TRUE(isDiskFull(error));
  EXPECT_EQ(error.message, "No space left on device");

  QFile full(QStringLiteral("/dev/full"));
  // Without buffering the write reaches the device at once. With a buffer it could report 3 bytes
  // written and fail only at the flush.
  ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  errno = 0;
  EXPECT_EQ(full.write("abc", 3), -1);
  // Copied first because the calls that fetch the error and its text may change errno, and the
  // order in which arguments are evaluated is not fixed.
  const int captured = errno;
  EXPECT_TRUE(isDiskFull(OsError::fromFileError(full.error(), captured, full.errorString())));
  EXPECT_TRUE(isDiskFull(OsError::fromFileError(full.error(), 0, full.errorString())))
      << "without errno, Qt's message decides: " << full.errorString().toStdString();
}

TEST_F(OsErrorFilesTest, AccessRefusedByPermissions) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  touch("locked");
  // Mode 0 locks out the owner too. The temporary folder can still be removed, since deleting a
  // file needs rights on its folder, not on the file.
  ASSERT_EQ(::chmod(path("locked").constData(), 0), 0);
  QFile file(dir.filePath("locked"));
  errno = 0;
  ASSERT_FALSE(file.open(QIODevice::ReadOnly));
  const OsError error = OsError::fromFileError(file.error(), errno, file.errorString());
  EXPECT_TRUE(isAccessDenied(error));
}

TEST_F(OsErrorFilesTest, StdErrorCodesFromTheFileSystemLibrary) {
  std::error_code code;
  (void)std::filesystem::file_size(std::filesystem::path(path("absent").toStdString()), code);
  EXPECT_TRUE(isMissing(OsError::fromErrorCode(code)));
  ASSERT_TRUE(QDir(dir.path()).mkpath("kept/inner"));
  // This removes a folder only when it is empty, so "kept" with its inner folder fails with
  // ENOTEMPTY. The call overwrites the result of the earlier one in code.
  std::filesystem::remove(std::filesystem::path(path("kept").toStdString()), code);
  EXPECT_EQ(OsError::fromErrorCode(code).windowsCode, win32::kDirNotEmpty);
  EXPECT_FALSE(isDiskFull(OsError::fromErrorCode(code)));
  // Value 0 means success and must give the empty error, not a code of 0.
  EXPECT_EQ(OsError::fromErrorCode(std::error_code()), OsError{});
  // The value of this error belongs to the future category. Read as an errno it would name an
  // unrelated failure, so only its text is kept.
  const OsError other = OsError::fromErrorCode(std::make_error_code(std::future_errc::broken_promise));
  EXPECT_FALSE(other.windowsCode.has_value()) << "only errno categories carry a number";
  EXPECT_FALSE(other.message.isEmpty());
}

TEST_F(OsErrorFilesTest, QFileErrorsWithErrnoCapturedAtTheFailure) {
  QFile missing(dir.filePath("absent"));
  errno = 0;
  ASSERT_FALSE(missing.open(QIODevice::ReadOnly));
  const OsError error = OsError::fromFileError(missing.error(), errno, missing.errorString());
  EXPECT_EQ(error.windowsCode, win32::kFileNotFound);
  // NoError outranks the errno passed with it, so a stale ENOENT does not turn success into a
  // failure.
  EXPECT_EQ(OsError::fromFileError(QFileDevice::NoError, ENOENT, {}), OsError{});
  // With neither an errno nor a text, the kind of QFile error still supplies a readable message,
  // but no code.
  EXPECT_EQ(OsError::fromFileError(QFileDevice::OpenError, 0, {}),
            (OsError{std::nullopt, "The file could not be opened"}));
}

TEST(OsErrorTest, MessagesAsTheLastResort) {
  const struct {
    const char* text;
    std::optional<int> windowsCode;
  } cases[] = {
      {"input.m4b: No such file or directory", 2},
      {"Error opening output file out.mp3: Permission denied", 5},
      {"av_interleaved_write_frame(): No space left on device", 112},
      {"Could not open file : Read-only file system", 5},
      {"Invalid data found when processing input", std::nullopt},
      {"Input/output error", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // A known system text is recognised behind a prefix such as a file name. "Input/output error"
    // yields no code, just as EIO has none in the errno table.
    const OsError error = OsError::fromMessage(QString::fromUtf8(c.text));
    EXPECT_EQ(error.windowsCode, c.windowsCode) << c.text;
    // The text is kept whole, prefix included, whether or not a code was found.
    EXPECT_EQ(error.message, QString::fromUtf8(c.text));
  }
}

}  // namespace
}  // namespace vn::platform
