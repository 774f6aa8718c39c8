// Atomic file writing: every stored file goes through a temp name and a rename,
// so a crash or a full disk leaves either the old file or the new one.
#pragma once

#include <QByteArray>
#include <QString>

namespace vn::storage {

// Writes `data` to `<path>.tmp` (or `<path>.tmp-<tmpSuffix>` when two writers
// may race on the same target), flushes it to disk, and renames it over
// `path`. The parent folder must exist. Throws platform::FileSystemError
// (with the operating-system error) on failure; the target is then unchanged and the temp file
// removed.
void writeFileAtomically(const QString& path, const QByteArray& data,
                         const QString& tmpSuffix = {});

// Writes `data` to `path` (created or truncated) and flushes it to disk,
// without any rename: the first half of a replace whose second half is the
// caller's. Throws platform::FileSystemError on failure;
// the partly written file is then removed.
void writeFileFlushed(const QString& path, const QByteArray& data);

// Flushes the folder holding `path` to disk, so a rename into it survives a
// crash. Best effort: nothing is reported.
void syncFolderOf(const QString& path);

// Puts a finished temp file in place: flushes `tmp` to disk and renames it
// over `path` (replacing it in one step), then syncs the folder. Throws
// platform::FileSystemError on failure; the temp file is
// then removed and the target unchanged.
void moveIntoPlace(const QString& tmp, const QString& path);

// Copies `source` (any readable path, Qt resources included) to `target`
// (created or truncated) in chunks and flushes it to disk, without any
// rename. Throws platform::FileSystemError with the operating-system error,
// so a full disk can be told apart; the partly written target is then
// removed.
void copyFileFlushed(const QString& source, const QString& target);

// Copies `source` to `tmp` as copyFileFlushed does, then puts it in place
// over `path` as moveIntoPlace does. Throws platform::FileSystemError on
// failure; the temp file is then removed and the target unchanged.
void copyIntoPlace(const QString& source, const QString& tmp, const QString& path);

// Moves a store file that cannot be read out of the way, to
// `<path>.<word>-<unix ms>` ("unreadable" unless the store names another),
// so the store can start empty without losing it. Returns the new path, or an
// empty text when nothing was there. Throws platform::FileSystemError when the
// file exists but cannot be moved.
QString setAsideUnreadable(const QString& path, const QString& word = QStringLiteral("unreadable"));

}  // namespace vn::storage
