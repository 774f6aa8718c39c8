// The backup-and-rename replace and its clean-up on failure.
#include "shared/core/sync/atomic_replace.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/platform/os_error.h"
#include "shared/core/util/log/log_sink.h"
#include "shared/core/util/text/error_text.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace vn::sync {

namespace {

// A symbolic link whose target is missing counts as not existing.
bool exists(const QString& path) { return QFileInfo::exists(path); }

// A clean-up step that failed while the first error is on its way up: the
// caller hears of that error only, so this one goes to the log.
void reportCleanUpFailure(const QString& what, const QString& path) {
  // Must be called inside a catch block, since the text comes from the exception being handled
  // there.
  log::report(log::Level::error, QStringLiteral("sync.atomic-replace"),
              QStringLiteral("%1 %2: %3").arg(what, path, text::errorText(std::current_exception())));
}

void removeOrThrow(const QString& path) {
  // A file that is already gone counts as deleted; only one that is still there after the attempt
  // is an error.
  if (QFile::remove(path) || !exists(path)) return;
  throw platform::FileSystemError(QStringLiteral("Cannot delete file"), path);
}

// The result points at data the exception refers to, so don't keep it after the exception is gone.
const platform::OsError* osErrorOf(const std::exception& error) {
  const auto* fileError = dynamic_cast<const platform::FileSystemError*>(&error);
  if (!fileError || !fileError->osError()) return nullptr;
  return &*fileError->osError();
}

void copyFileNow(const QString& source, const QString& dest) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    throw platform::FileSystemError(QStringLiteral("Cannot open file"), source,
                                    platform::OsError::fromFileError(in.error(), errno, in.errorString()));
  }
  QFile out(dest);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw platform::FileSystemError(QStringLiteral("Cannot create file"), dest,
                                    platform::OsError::fromFileError(out.error(), errno, out.errorString()));
  }
  // One mebibyte at a time, so memory use doesn't grow with the file.
  constexpr qint64 kChunk = 1 << 20;
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(kChunk);
    if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
      throw platform::FileSystemError(QStringLiteral("Cannot read file"), source,
                                      platform::OsError::fromFileError(in.error(), errno, in.errorString()));
    }
    if (out.write(chunk) != chunk.size()) {
      throw platform::FileSystemError(QStringLiteral("Cannot write file"), dest,
                                      platform::OsError::fromFileError(out.error(), errno, out.errorString()));
    }
  }
  // flush hands Qt's buffer to the system and fsync then sends it to the disk, so the order
  // matters. moveFileNow deletes the source after this copy, which must be on disk by then.
  if (!out.flush() || ::fsync(out.handle()) != 0) {
    throw platform::FileSystemError(QStringLiteral("Cannot flush file"), dest, platform::OsError::fromErrno(errno));
  }
}

}  // namespace

void moveFileNow(const QString& source, const QString& dest) {
  try {
    renameFileNow(source, dest);
    return;
  } catch (const platform::FileSystemError& e) {
    const platform::OsError* os = osErrorOf(e);
    // A rename can't cross volumes, and only that error leads to the copy below. Any other one
    // goes to the caller unchanged.
    if (!os || os->windowsCode != platform::win32::kNotSameDevice) throw;
  }
  // The part file lies beside `dest`, so the second rename stays on one volume and `dest` never
  // shows a half-copied file.
  const QString part = dest + QStringLiteral(".part");
  try {
    copyFileNow(source, part);
    renameFileNow(part, dest);
  } catch (...) {
    if (exists(part)) QFile::remove(part);
    throw;
  }
  // Outside the try block on purpose of order: `dest` is complete by now, so when this deletion
  // throws, both files exist.
  removeOrThrow(source);
}

QCoro::Task<void> moveFile(QString source, QString dest) {
  // The body has no suspension point, so the move blocks the thread that runs it.
  moveFileNow(source, dest);
  co_return;
}

bool isNoSpace(const std::exception& error) {
  const platform::OsError* os = osErrorOf(error);
  return os && platform::isDiskFull(*os);
}

bool isFileTooLarge(const std::exception& error) {
  const platform::OsError* os = osErrorOf(error);
  return os && platform::isFileTooLarge(*os);
}

void renameFileNow(const QString& file, const QString& newPath) {
  if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(newPath).constData()) == 0) return;
  // Saved at once, because building the message below may change errno.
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
  // The id may not contain a dot: "b1.12.transcript.json" and "b1.12.transcript.state.json" match,
  // "b1.transcript.json" doesn't.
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
  // One stamp serves both the backup and the aside name, so the siblings of one replace can be
  // matched by number.
  const qint64 stamp = replaceStampNow();
  const QString backup = target + QStringLiteral(".backup-") + QString::number(stamp);
  // Holds the first error while the clean-up runs, so a clean-up step that fails too can't take
  // its place.
  std::exception_ptr failure;
  try {
    bool backedUp = false;
    if (exists(target)) {
      co_await rename(target, backup);
      backedUp = true;
    }
    co_await rename(source, target);
    // When this deletion throws, the target already holds the new content; the caller still gets
    // the error, but nothing is rolled back because the target exists.
    if (backedUp && exists(backup)) removeOrThrow(backup);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // True when the target was moved away and the source didn't arrive. If the first rename
    // failed, the target is still in its place and there is nothing to put back.
    if (!exists(target) && exists(backup)) {
      try {
        plainRename(backup, target);
      } catch (...) {
        reportCleanUpFailure(QStringLiteral("Cannot put the backup back as"), target);
      }
    }
    // The target can still be missing here only if the backup wasn't put back above. The source is
    // then renamed so that the new content survives under a name tied to the target.
    if (isChapterTranscriptName(QFileInfo(target).fileName()) && !exists(target) && exists(backup) &&
        exists(source)) {
      QString aside = target + QStringLiteral(".tmp-") + QString::number(stamp);
      // With stamp 500 and a source already called "<target>.tmp-500", the content goes to
      // "<target>.tmp-499".
      if (aside == source) aside = target + QStringLiteral(".tmp-") + QString::number(stamp - 1);
      try {
        plainRename(source, aside);
      } catch (...) {
        reportCleanUpFailure(QStringLiteral("Cannot keep the new content aside as"), aside);
      }
    }
  }
  // While the target is missing, the backup is the copy of the old content and must stay. A failed
  // deletion is ignored here.
  if (exists(backup) && exists(target)) QFile::remove(backup);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vn::sync
