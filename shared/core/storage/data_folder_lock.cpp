// The data folder's lock file, opened close-on-exec and locked without waiting.
#include "shared/core/storage/data_folder_lock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vn::storage {

namespace {

// Keeps one record per process: the folder last asked for, its lock descriptor and the outcome.
// holdDataFolder rewrites that record, and dataFolderHold reads it back without touching the disk.
struct Hold {
  QString folder;
  int fd = -1;
  DataFolderHold outcome = DataFolderHold::held;
};

Hold& processHold() {
  static Hold hold;
  return hold;
}

}  // namespace

DataFolderHold holdDataFolder(const QString& folder) {
  Hold& hold = processHold();
  if (hold.fd >= 0 && hold.folder == folder) return hold.outcome;
  // Closing the descriptor gives up the previous folder's lock. The reset below puts fd back to
  // -1, and a failed attempt leaves it there, so the next call tries again.
  if (hold.fd >= 0) ::close(hold.fd);
  hold = Hold{folder};
  const QByteArray path = QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(kDataFolderLockName)));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    hold.outcome = DataFolderHold::unavailable;
    return hold.outcome;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because close may overwrite errno, which tells a lock held elsewhere from other
    // failures.
    const int error = errno;
    ::close(fd);
    hold.outcome = error == EWOULDBLOCK ? DataFolderHold::heldElsewhere : DataFolderHold::unavailable;
    return hold.outcome;
  }
  hold.fd = fd;
  return hold.outcome;
}

DataFolderHold dataFolderHold() { return processHold().outcome; }

}  // namespace vn::storage
