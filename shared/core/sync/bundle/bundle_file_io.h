// Plain file access for the bundle container: descriptors that close
// themselves, exact reads and writes at positions, and status, each failure
// a platform::FileSystemError that keeps the operating-system error. Used
// only inside bundle workers, where blocking is the point.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

namespace vn::sync::bundleio {

class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  ~File();

  static File openRead(const QString& path);
  // Created, or truncated when it exists.
  static File openWrite(const QString& path);

  bool isOpen() const { return fd_ >= 0; }
  const QString& path() const { return path_; }

  // Up to `length` bytes at the current position; 0 at the end.
  std::size_t readSome(char* into, std::size_t length);
  // Up to `length` bytes at `offset`, fewer only at the end of the file.
  std::size_t readAt(qint64 offset, char* into, std::size_t length);
  void seek(qint64 offset);
  void writeAll(const char* data, std::size_t length);
  void writeAt(qint64 offset, const char* data, std::size_t length);
  void flush();
  qint64 size() const;
  void close();
  // Closes without reporting an error.
  void closeQuietly() noexcept;

 private:
  File(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
  [[noreturn]] void fail(const char* what, int error) const;

  int fd_ = -1;
  QString path_;
};

struct FileStatus {
  bool regular = false;
  qint64 size = 0;
  qint64 mtimeMs = 0;  // microseconds / 1,000, floored
};

// None when nothing is there; other failures throw.
std::optional<FileStatus> statusOf(const QString& path);
// The same without following a symbolic link: a link is never regular.
std::optional<FileStatus> linkStatusOf(const QString& path);

// Renames over the target (a folder sync follows, so the rename survives a
// crash).
void moveInPlace(const QString& from, const QString& to);
// Deletes, ignoring every failure.
void removeQuietly(const QString& path) noexcept;

// Whether a file-system error means the path is not there (Windows codes 2
// and 3).
bool isNotFound(const std::exception& error);

}  // namespace vn::sync::bundleio
