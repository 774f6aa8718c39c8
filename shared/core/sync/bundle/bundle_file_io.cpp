// POSIX file access with errors in Windows codes.
#include "shared/core/sync/bundle/bundle_file_io.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/atomic_file.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vn::sync::bundleio {

namespace {

// The array must outlive the system call that uses its constData(); as a temporary it lasts until
// the end of the full expression.
QByteArray nameOf(const QString& path) { return QFile::encodeName(path); }

[[noreturn]] void failPath(const char* what, const QString& path, int error) {
  throw platform::FileSystemError(QString::fromLatin1(what), path, platform::OsError::fromErrno(error));
}

}  // namespace

// The own descriptor is closed before the other's is taken over, and the other is set to -1 so
// that its destructor doesn't close the same one. Without the self check, a self-assignment would
// close the file.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    closeQuietly();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

// An error while closing is lost here; a writer that needs to hear of it calls close() first.
File::~File() { closeQuietly(); }

File File::openRead(const QString& path) {
  const int fd = ::open(nameOf(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) failPath("Cannot open file", path, errno);
  return File(fd, path);
}

File File::openWrite(const QString& path) {
  const int fd = ::open(nameOf(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) failPath("Cannot create file", path, errno);
  return File(fd, path);
}

void File::fail(const char* what, int error) const { failPath(what, path_, error); }

// Makes one successful read, which may return fewer bytes than asked for before the end. A read
// interrupted by a signal is repeated.
std::size_t File::readSome(char* into, std::size_t length) {
  for (;;) {
    const ssize_t got = ::read(fd_, into, length);
    if (got >= 0) return std::size_t(got);
    if (errno != EINTR) fail("Cannot read file", errno);
  }
}

// pread leaves the file position alone, so this can be mixed with readSome. Short reads are
// gathered in the loop, and a result below `length` means the file ended.
std::size_t File::readAt(qint64 offset, char* into, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd_, into + done, length - done, off_t(offset + qint64(done)));
    if (got < 0) {
      if (errno == EINTR) continue;
      fail("Cannot read file", errno);
    }
    if (got == 0) break;
    done += std::size_t(got);
  }
  return done;
}

void File::seek(qint64 offset) {
  if (::lseek(fd_, off_t(offset), SEEK_SET) < 0) fail("Cannot seek in file", errno);
}

// A write may take only part of the data, so the loop goes on with the rest. It starts at the
// current position and moves it, unlike writeAt.
void File::writeAll(const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t put = ::write(fd_, data, length);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write file", errno);
    }
    data += put;
    length -= std::size_t(put);
  }
}

void File::writeAt(qint64 offset, const char* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t put = ::pwrite(fd_, data + done, length - done, off_t(offset + qint64(done)));
    if (put < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write file", errno);
    }
    done += std::size_t(put);
  }
}

void File::flush() {
  // EINVAL means the descriptor is of a kind that can't be synced, which isn't treated as a
  // failure.
  if (::fsync(fd_) != 0 && errno != EINVAL) fail("Cannot flush file", errno);
}

qint64 File::size() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) fail("Cannot read file status", errno);
  return status.st_size;
}

void File::close() {
  if (fd_ < 0) return;
  // Cleared before the call, so when fail throws, the destructor doesn't close the number again;
  // by then it could belong to another file. For the same reason an interrupted close isn't
  // repeated.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) fail("Cannot close file", errno);
}

void File::closeQuietly() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

namespace {

std::optional<FileStatus> statusWith(const QString& path, bool followLinks) {
  struct stat status {};
  const QByteArray name = nameOf(path);
  if ((followLinks ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) != 0) {
    // ENOTDIR means that a parent in the path is not a folder, so nothing can exist below it.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    failPath("Cannot read file status", path, errno);
  }
  const qint64 micros = qint64(status.st_mtim.tv_sec) * 1'000'000 + status.st_mtim.tv_nsec / 1000;
  // Integer division rounds towards zero, so times before 1970 need their own branch to be
  // floored: -1 microsecond gives -(1000 / 1000) = -1 ms, and -1000 gives -(1999 / 1000) = -1 ms.
  const qint64 ms = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
  return FileStatus{S_ISREG(status.st_mode), qint64(status.st_size), ms};
}

}  // namespace

std::optional<FileStatus> statusOf(const QString& path) { return statusWith(path, true); }
std::optional<FileStatus> linkStatusOf(const QString& path) { return statusWith(path, false); }

void moveInPlace(const QString& from, const QString& to) {
  if (std::rename(nameOf(from).constData(), nameOf(to).constData()) != 0) failPath("Cannot move file", from, errno);
  storage::syncFolderOf(to);
}

void removeQuietly(const QString& path) noexcept { ::unlink(nameOf(path).constData()); }

bool isNotFound(const std::exception& error) {
  const auto* fs = dynamic_cast<const platform::FileSystemError*>(&error);
  // An error without a Windows code can't be told apart, so it counts as some other failure.
  if (!fs || !fs->osError() || !fs->osError()->windowsCode) return false;
  const int code = *fs->osError()->windowsCode;
  return code == platform::win32::kFileNotFound || code == platform::win32::kPathNotFound;
}

}  // namespace vn::sync::bundleio
