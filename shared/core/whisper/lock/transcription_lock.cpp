// The lock file, opened for appending and locked without waiting.
#include "shared/core/whisper/lock/transcription_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vn::whisperlock {

// Turns an flock on one file into an owned object: tryAcquire() builds an instance only after the
// lock is taken, and that instance owns the descriptor until release() or the destructor closes it
// through releaseNow().
QString TranscriptionLock::lockFilePath(const QString& documentsRoot) {
  return documentsRoot + QLatin1Char('/') + QLatin1String(kFileName);
}

QCoro::Task<std::unique_ptr<TranscriptionLock>> TranscriptionLock::tryAcquire(QString documentsRoot) {
  const QString path = lockFilePath(documentsRoot);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) co_return std::unique_ptr<TranscriptionLock>();
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) co_return std::unique_ptr<TranscriptionLock>();
  // LOCK_NB makes a lock held elsewhere fail at once instead of blocking the thread; the
  // descriptor is closed here because no object owns it yet.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    co_return std::unique_ptr<TranscriptionLock>();
  }
  co_return std::unique_ptr<TranscriptionLock>(new TranscriptionLock(fd));
}

void TranscriptionLock::releaseNow() {
  const int fd = fd_;
  // Cleared before the close, so a second release cannot close a descriptor number that has since
  // been reused.
  fd_ = -1;
  if (fd < 0) return;
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

QCoro::Task<void> TranscriptionLock::release() {
  releaseNow();
  co_return;
}

TranscriptionLock::~TranscriptionLock() { releaseNow(); }

}  // namespace vn::whisperlock
