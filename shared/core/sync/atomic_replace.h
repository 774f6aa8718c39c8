// atomicReplace: puts a finished file in place of another through a
// "<target>.backup-<n>" sibling, so a crash or a failed rename never leaves a
// half-written file under the target's name, and start-up recovery can tell
// from the sibling names how far an interrupted replace got.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace vn::sync {

// A rename of `file` to `newPath`, replacing what is there. Throws
// platform::FileSystemError when the file system refuses.
using RenameFile = std::function<QCoro::Task<void>(QString file, QString newPath)>;

// The plain rename: one rename(2), its error as a platform::FileSystemError.
void renameFileNow(const QString& file, const QString& newPath);
QCoro::Task<void> renameFile(QString file, QString newPath);

// The stamp of the sibling names: wall-clock microseconds since the Unix
// epoch. A writer reads it for its temporary before it calls atomicReplace,
// so the temporary's number is never above the backup's.
qint64 replaceStampNow();

// Whether a base name is a per-chapter transcript or coverage file,
// "<bookId>.<chapterIndex>.transcript[.state].json".
bool isChapterTranscriptName(const QString& baseName);

// Moves `source` onto `target`: the target (when there is one) first goes to
// "<target>.backup-<n>", then the source is moved in through `rename` (the
// plain rename when empty), then the backup is deleted. On failure the backup
// is put back when the target is missing; for a chapter transcript target
// whose backup cannot be put back, the new content is kept as
// "<target>.tmp-<n>" (n-1 when that is the source's own name) for the
// start-up repair. The first error is rethrown after the clean-up.
QCoro::Task<void> atomicReplace(QString source, QString target, RenameFile rename = {});

// Renames `source` to `dest`; across volumes copies it to "<dest>.part",
// renames that into place and then deletes the source. On failure the part
// file is gone and the error (a platform::FileSystemError) is rethrown.
void moveFileNow(const QString& source, const QString& dest);
QCoro::Task<void> moveFile(QString source, QString dest);

// A platform::FileSystemError whose operating-system error says the volume
// is full (Windows codes 39 and 112, what ENOSPC and EDQUOT translate to).
bool isNoSpace(const std::exception& error);
// The same for a file the volume cannot hold at that size (223, EFBIG).
bool isFileTooLarge(const std::exception& error);

namespace detail {
// atomicReplace with the plain rename of the clean-up steps replaced, so the
// paths where that rename fails can be exercised.
using PlainRename = std::function<void(const QString& file, const QString& newPath)>;
QCoro::Task<void> atomicReplace(QString source, QString target, RenameFile rename, PlainRename plainRename);
}  // namespace detail

}  // namespace vn::sync
