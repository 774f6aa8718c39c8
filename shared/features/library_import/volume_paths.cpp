// Free space, network paths and volume roots.
#include "shared/features/library_import/volume_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>

namespace vn::libraryimport {

namespace {

// The UNC prefix begins with the shorter prefix, so code that tells them apart has to test the UNC
// form first. Otherwise \\?\UNC\srv\music would pass for a local path.
const QString kExtendedPrefix = QStringLiteral("\\\\?\\");
const QString kExtendedUncPrefix = QStringLiteral("\\\\?\\UNC\\");

// The nearest existing folder or file of a path, or none.
std::optional<QString> nearestExisting(const QString& path) {
  // Made absolute first, so that a relative path climbs through the current directory up to "/"
  // instead of stopping at ".".
  QString current = QFileInfo(path).absoluteFilePath();
  for (int i = 0; i < 256; ++i) {
    if (QFileInfo::exists(current)) return current;
    const QString parent = platformParentOf(current);
    if (parent == current) return std::nullopt;
    current = parent;
  }
  return std::nullopt;
}

}  // namespace

QString platformParentOf(const QString& path) {
  // Trailing slashes go first, so "/a/b/" gives "/a" and not "/a/b". The length test leaves a lone
  // "/" standing.
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  if (trimmed == QLatin1String("/")) return trimmed;
  const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  if (slash == 0) return QStringLiteral("/");
  return trimmed.left(slash);
}

std::optional<qint64> freeBytesNear(const OsFileInfo& info, const QString& path) {
  QString current = path;
  // With only /media existing, /media/new/book is answered at the third question. The root and "."
  // are their own parents, which ends the climb early.
  for (int question = 0; question < 8; ++question) {
    if (const std::optional<qint64> free = info.freeBytes(current)) return free;
    const QString parent = platformParentOf(current);
    if (parent == current) return std::nullopt;
    current = parent;
  }
  return std::nullopt;
}

bool isUncPath(const QString& path) {
  if (path.startsWith(kExtendedUncPrefix)) return true;
  // Has to return before the next test, because this prefix also starts with two backslashes.
  if (path.startsWith(kExtendedPrefix)) return false;
  return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"));
}

std::optional<QString> volumeRootOf(const QString& path) {
  QString p = path;
  if (p.startsWith(kExtendedUncPrefix)) p = QStringLiteral("\\\\") + p.mid(kExtendedUncPrefix.size());
  if (p.startsWith(kExtendedPrefix)) p = p.mid(kExtendedPrefix.size());
  // The letter must be followed by a separator or the end: "D:" and "D:/x" have a root, "D:book"
  // has none.
  static const QRegularExpression kDrive(QStringLiteral("^([A-Za-z]):([\\\\/]|$)"));
  if (const QRegularExpressionMatch m = kDrive.match(p); m.hasMatch()) return m.captured(1) + QStringLiteral(":\\");
  // Both server and share are needed: //srv/music/a matches, while //srv alone gives none.
  static const QRegularExpression kShare(QStringLiteral("^[\\\\/]{2}([^\\\\/]+)[\\\\/]+([^\\\\/]+)"));
  if (const QRegularExpressionMatch m = kShare.match(p); m.hasMatch()) {
    return QStringLiteral("\\\\%1\\%2\\").arg(m.captured(1), m.captured(2));
  }
  return std::nullopt;
}

std::optional<QString> posixVolumeRootOf(const QString& path) {
  // A folder that does not exist yet is judged by its nearest existing ancestor, the volume it
  // would be created on.
  const std::optional<QString> existing = nearestExisting(path);
  if (!existing) return std::nullopt;
  const QStorageInfo storage(*existing);
  if (!storage.isValid()) return std::nullopt;
  return storage.rootPath();
}

bool isPosixNetworkPath(const QString& path) {
  static const QSet<QByteArray> kNetworkTypes{"cifs", "smb3", "smbfs", "nfs", "nfs4", "fuse.sshfs", "sshfs",
                                              "9p",   "afs",  "ceph",  "glusterfs", "fuse.glusterfs", "davfs"};
  const std::optional<QString> existing = nearestExisting(path);
  if (!existing) return false;
  const QStorageInfo storage(*existing);
  return storage.isValid() && kNetworkTypes.contains(storage.fileSystemType());
}

}  // namespace vn::libraryimport
