// The backup-and-rename replace and its clean-up on failure.
#include "shared/core/sync/atomic_replace.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/platform/os_error.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>

namespace vn::sync {

namespace {

bool exists(const QString& path) { return QFileInfo::exists(path); }

void removeOrThrow(const QString& path) {
  if (QFile::remove(path) || !exists(path)) return;
  throw platform::FileSystemError(QStringLiteral("Cannot delete file"), path);
}

}  // namespace

void renameFileNow(const QString& file, const QString& newPath) {
  if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(newPath).constData()) == 0) return;
  const int error = errno;
  throw platform::FileSystemError(QStringLiteral("Cannot rename file to %1").arg(newPath), file,
                                  platform::OsError::fromErrno(error));
}

QCoro::Task<void> renameFile(QString file, QString newPath) {
  renameFileNow(file, newPath);
  co_return;
}

qint64 replaceStampNow() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool isChapterTranscriptName(const QString& baseName) {
  static const QRegularExpression pattern(QStringLiteral("^[^.]+\\.\\d+\\.transcript(?:\\.state)?\\.json$"));
  return pattern.match(baseName).hasMatch();
}

QCoro::Task<void> atomicReplace(QString source, QString target, RenameFile rename) {
  return detail::atomicReplace(std::move(source), std::move(target), std::move(rename), {});
}

QCoro::Task<void> detail::atomicReplace(QString source, QString target, RenameFile rename,
                                        PlainRename plainRename) {
  if (!rename) rename = renameFile;
  if (!plainRename) plainRename = renameFileNow;
  const qint64 stamp = replaceStampNow();
  const QString backup = target + QStringLiteral(".backup-") + QString::number(stamp);
  std::exception_ptr failure;
  try {
    bool backedUp = false;
    if (exists(target)) {
      co_await rename(target, backup);
      backedUp = true;
    }
    co_await rename(source, target);
    if (backedUp && exists(backup)) removeOrThrow(backup);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!exists(target) && exists(backup)) {
      try {
        plainRename(backup, target);
      } catch (...) {
      }
    }
    if (isChapterTranscriptName(QFileInfo(target).fileName()) && !exists(target) && exists(backup) &&
        exists(source)) {
      QString aside = target + QStringLiteral(".tmp-") + QString::number(stamp);
      if (aside == source) aside = target + QStringLiteral(".tmp-") + QString::number(stamp - 1);
      try {
        plainRename(source, aside);
      } catch (...) {
      }
    }
  }
  if (exists(backup) && exists(target)) QFile::remove(backup);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vn::sync
