// Temp-file, fsync and rename, with the folder synced so the rename survives.
#include "shared/core/storage/atomic_file.h"

#include "shared/core/platform/file_system_error.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace vn::storage {

namespace {

// The errno travels with the error, so callers can tell a full disk from a
// refused folder.
[[noreturn]] void fail(const QString& what, const QString& path, int error) {
  throw platform::FileSystemError(what, path, platform::OsError::fromErrno(error));
}

// write may take fewer bytes than asked. If it takes 4 of 10, `p` moves on by 4 and the loop
// offers the remaining 6. Empty data writes nothing.
void writeAll(int fd, const QByteArray& data, const QString& tmp) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      // A signal interrupted the call before anything was written, so the same bytes are tried
      // again.
      if (errno == EINTR) continue;
      fail(QStringLiteral("Cannot write"), tmp, errno);
    }
    p += n;
    left -= n;
  }
}

// Renames `tmp` over `path` in one step; the temp file goes on failure.
void renameOver(const QString& tmp, const QString& path) {
  const QByteArray tmpName = QFile::encodeName(tmp);
  if (std::rename(tmpName.constData(), QFile::encodeName(path).constData()) != 0) {
    // Saved before unlink, which may overwrite errno.
    int error = errno;
    ::unlink(tmpName.constData());
    fail(QStringLiteral("Cannot replace"), path, error);
  }
  syncFolderOf(path);
}

}  // namespace

// A rename changes the folder's entries, which syncing the file alone does not cover, so the
// folder is flushed itself.
void syncFolderOf(const QString& path) {
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // best effort: the rename itself already happened
  ::fsync(fd);
  ::close(fd);
}

// Not atomic by itself: O_TRUNC empties an existing file at once, and a later failure deletes it.
// To keep the old contents until the new ones are complete, go through writeFileAtomically().
void writeFileFlushed(const QString& path, const QByteArray& data) {
  const QByteArray name = QFile::encodeName(path);
  int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail(QStringLiteral("Cannot create"), path, errno);
  try {
    writeAll(fd, data, path);
    if (::fsync(fd) != 0) fail(QStringLiteral("Cannot flush"), path, errno);
  } catch (...) {
    ::close(fd);
    ::unlink(name.constData());
    throw;
  }
  // close can still report a write error, so its result counts. It stands outside the try block so
  // that the handler never closes the descriptor a second time.
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(name.constData());
    fail(QStringLiteral("Cannot close"), path, error);
  }
}

void writeFileAtomically(const QString& path, const QByteArray& data, const QString& tmpSuffix) {
  // The temp file sits beside the target, since rename cannot cross file systems. "a.json" with
  // suffix "7" uses "a.json.tmp-7", without one "a.json.tmp". Overlapping writes to one path need
  // different suffixes.
  const QString tmp =
      tmpSuffix.isEmpty() ? path + QStringLiteral(".tmp") : path + QStringLiteral(".tmp-") + tmpSuffix;
  // The data must be on disk before the rename, or a crash could leave `path` naming an incomplete
  // file.
  writeFileFlushed(tmp, data);
  renameOver(tmp, path);
}

// For a temp file that is already written. It is reopened just to flush it, for which a read-only
// descriptor is enough. A failed flush or rename deletes `tmp`; a failed open leaves it.
void moveIntoPlace(const QString& tmp, const QString& path) {
  const QByteArray tmpName = QFile::encodeName(tmp);
  int fd = ::open(tmpName.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(QStringLiteral("Cannot open"), tmp, errno);
  const bool synced = ::fsync(fd) == 0;
  // Taken before close can change errno; it means something only when the flush failed.
  const int error = errno;
  ::close(fd);
  if (!synced) {
    ::unlink(tmpName.constData());
    fail(QStringLiteral("Cannot flush"), tmp, error);
  }
  renameOver(tmp, path);
}

void copyFileFlushed(const QString& source, const QString& target) {
  // 1 << 20 is 1,048,576 bytes, so a large file is never held in memory whole.
  constexpr qint64 kChunk = 1 << 20;
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    const int error = errno;
    throw platform::FileSystemError(QStringLiteral("Cannot open"), source,
                                    platform::OsError::fromFileError(in.error(), error, in.errorString()));
  }
  const QByteArray name = QFile::encodeName(target);
  int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail(QStringLiteral("Cannot create"), target, errno);
  try {
    while (!in.atEnd()) {
      // Cleared so that a failed read does not report an errno left over from an earlier call.
      errno = 0;
      const QByteArray chunk = in.read(kChunk);
      // An empty chunk can mean an error or the end of the file; only error() tells them apart.
      if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
        const int error = errno;
        throw platform::FileSystemError(QStringLiteral("Cannot read"), source,
                                        platform::OsError::fromFileError(in.error(), error, in.errorString()));
      }
      if (chunk.isEmpty()) break;
      writeAll(fd, chunk, target);
    }
    if (::fsync(fd) != 0) fail(QStringLiteral("Cannot flush"), target, errno);
  } catch (...) {
    ::close(fd);
    ::unlink(name.constData());
    throw;
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(name.constData());
    fail(QStringLiteral("Cannot close"), target, error);
  }
}

// `path` stays untouched until the rename, and a failed copy removes its own `tmp`. `source` and
// `tmp` must be different files, because opening `tmp` truncates it.
void copyIntoPlace(const QString& source, const QString& tmp, const QString& path) {
  copyFileFlushed(source, tmp);
  moveIntoPlace(tmp, path);
}

// Renames the file, so its contents are kept. Returns the new path, or an empty string when there
// was nothing at `path`.
QString setAsideUnreadable(const QString& path, const QString& word) {
  if (!QFileInfo::exists(path)) return {};
  QString aside = QStringLiteral("%1.%2-%3").arg(path, word, QString::number(QDateTime::currentMSecsSinceEpoch()));
  // rename would replace an existing file, so a free name is sought first. If "a.json.bad-1000" is
  // taken, the next try within that millisecond is "a.json.bad-1000-1".
  for (int n = 1; QFileInfo::exists(aside); ++n) {
    aside = QStringLiteral("%1.%2-%3-%4").arg(path, word, QString::number(QDateTime::currentMSecsSinceEpoch()), QString::number(n));
  }
  if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
    fail(QStringLiteral("Cannot set aside"), path, errno);
  }
  return aside;
}

}  // namespace vn::storage
