// Examining a target's folder for an interrupted replace.
#include "shared/core/sync/cut_replace.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/platform/read_file.h"
#include "shared/core/sync/atomic_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <sys/stat.h>

namespace vn::sync {

namespace {

// Works out from leftover sibling files what a target should contain after an interrupted replace.
// examine scans the folder without changing it and fills a Cut, which both public functions start
// from: readCutReplace turns it into bytes, restoreCutReplace into a rename followed by deletions.
// Temporaries are tried first and must pass the caller's check; the backup is the fallback and is
// never shown to that check. A read error is carried in the Cut, so one caller can throw it and
// the other report it as failed.
struct Cut {
  QStringList leftovers;
  std::optional<QString> restoreName;
  std::optional<QByteArray> restoreBytes;
  std::optional<platform::FileSystemError> readError;
};

// lstat does not follow links, so a dangling link under the target's name also counts as something
// there.
bool somethingAt(const QString& path) {
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

struct Best {
  std::optional<qint64> number;
  QString name;
  void offer(qint64 candidate, const QString& candidateName) {
    // An equal number does not replace the one held, so on a tie, such as 7 and 007, the first
    // listed wins.
    if (number && candidate <= *number) return;
    number = candidate;
    name = candidateName;
  }
};

// The whole file; none when it vanished meanwhile.
std::optional<QByteArray> readWhole(const QString& path) {
  try {
    return platform::readFileBytes(path);
  } catch (const platform::FileSystemError&) {
    // Only a file that is gone turns into none; one that still exists but cannot be read passes
    // its error on.
    if (!QFileInfo::exists(path)) return std::nullopt;
    throw;
  }
}

bool accepted(const CutReplaceAccepts& accepts, const QByteArray& bytes) {
  try {
    return accepts && accepts(bytes);
  } catch (...) {
    return false;
  }
}

std::optional<Cut> examine(const QString& target, const CutReplaceAccepts& accepts) {
  const QFileInfo info(target);
  const QDir folder = info.absoluteDir();
  if (!folder.exists()) return std::nullopt;
  // The file name is escaped so its dots match only dots. Group 1 holds a backup's number, group 2
  // a temporary's, and both stay empty for a plain ".tmp".
  const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(info.fileName()) +
                                   QStringLiteral("\\.(?:backup-(\\d+)|tmp(?:-(\\d+))?)$"));
  Cut cut;
  Best backup;
  Best temporary;
  std::optional<QString> plainTemporary;
  // Hidden entries are listed because the siblings of a dot file are hidden too; links are left
  // out, so they are neither read nor deleted.
  for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
    const QString name = entry.fileName();
    const auto match = pattern.match(name);
    if (!match.hasMatch()) continue;
    cut.leftovers << name;
    bool ok = false;
    if (match.capturedLength(1) > 0) {
      const qint64 number = match.captured(1).toLongLong(&ok);
      // Digits too large for qint64 leave ok false: the file stays among the leftovers but is no
      // candidate.
      if (ok) backup.offer(number, name);
    } else if (match.capturedLength(2) > 0) {
      const qint64 number = match.captured(2).toLongLong(&ok);
      if (ok) temporary.offer(number, name);
    } else {
      plainTemporary = name;
    }
  }
  std::vector<QString> candidates;
  if (plainTemporary) candidates.push_back(*plainTemporary);
  if (temporary.number) candidates.push_back(temporary.name);
  // Without a plain ".tmp", the backup's number must reach the newest temporary's: backup-12
  // stands beside tmp-12 but not beside tmp-13.
  const bool backupMayStand = backup.number && (plainTemporary || !temporary.number || *backup.number >= *temporary.number);
  if (!backup.number || candidates.empty() || somethingAt(target)) return cut;
  for (const QString& name : candidates) {
    try {
      const auto bytes = readWhole(folder.filePath(name));
      if (!bytes) continue;
      if (accepted(accepts, *bytes)) {
        cut.restoreName = name;
        cut.restoreBytes = *bytes;
        return cut;
      }
    } catch (const platform::FileSystemError& e) {
      // The search stops here instead of trying the next candidate, because an unreadable file
      // might have been the right one.
      cut.readError = e;
      return cut;
    }
  }
  if (backupMayStand) cut.restoreName = backup.name;
  return cut;
}

}  // namespace

std::optional<QByteArray> readCutReplace(const QString& file, const CutReplaceAccepts& accepts) {
  const auto cut = examine(file, accepts);
  if (!cut) return std::nullopt;
  if (cut->readError) throw *cut->readError;
  if (!cut->restoreName) return std::nullopt;
  if (cut->restoreBytes) return cut->restoreBytes;
  const auto bytes = readWhole(QFileInfo(file).absoluteDir().filePath(*cut->restoreName));
  if (!bytes) {
    throw platform::FileSystemError(QStringLiteral("Cannot open file"), *cut->restoreName,
                                    platform::OsError::fromErrno(ENOENT));
  }
  return bytes;
}

CutReplaceRestore restoreCutReplace(const QString& file, const CutReplaceAccepts& accepts) {
  const auto cut = examine(file, accepts);
  if (!cut) return CutReplaceRestore::none;
  if (cut->readError) return CutReplaceRestore::failed;
  const QDir folder = QFileInfo(file).absoluteDir();
  CutReplaceRestore result = CutReplaceRestore::none;
  // The target is looked up again because it may have appeared since examine ran.
  if (cut->restoreName && !somethingAt(file)) {
    try {
      renameFileNow(folder.filePath(*cut->restoreName), file);
    } catch (const platform::FileSystemError&) {
      return CutReplaceRestore::failed;
    }
    result = cut->restoreBytes ? CutReplaceRestore::fromTemp : CutReplaceRestore::fromBackup;
  }
  for (const QString& name : cut->leftovers) {
    // A result other than none implies restoreName is set, so the dereference is reached only when
    // it holds a value.
    if (result != CutReplaceRestore::none && name == *cut->restoreName) continue;
    QFile::remove(folder.filePath(name));
  }
  return result;
}

}  // namespace vn::sync
