// Moving files to the freedesktop trash. A trash is a folder holding
// "files" (the trashed entries) and "info" (one NAME.trashinfo per entry:
// "[Trash Info]", the original path percent-encoded, the local deletion
// time). The info file is created first, exclusively, to claim the name; the
// entry is then renamed into "files" under the same name. Entries on the home
// trash's volume go to $XDG_DATA_HOME/Trash; others to their volume's
// ".Trash/$uid" (when ".Trash" is a real sticky folder) or ".Trash-$uid".
// An entry is only ever renamed, never copied and deleted, so a failure
// leaves it where it was.
#include "desktop/platform/trash/trash_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vn::trash {

namespace {

// As a file, else as a folder; a dangling link still counts as there.
bool entryExists(const QString& path) {
  struct stat facts {};
  return ::lstat(QFile::encodeName(path).constData(), &facts) == 0;
}

std::optional<dev_t> deviceOf(const QString& path) {
  struct stat facts {};
  if (::lstat(QFile::encodeName(path).constData(), &facts) != 0) return std::nullopt;
  return facts.st_dev;
}

// A real folder (not a link) owned by us, made with mode 0700 when absent.
bool ensurePrivateDir(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat facts {};
  return ::lstat(name.constData(), &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == ::geteuid();
}

bool ensureTrash(const QString& trash) {
  return ensurePrivateDir(trash) && ensurePrivateDir(trash + QStringLiteral("/files")) &&
         ensurePrivateDir(trash + QStringLiteral("/info"));
}

QString homeTrash() {
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty() || QDir::isRelativePath(dataHome)) {
    dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  }
  return dataHome + QStringLiteral("/Trash");
}

// The trash of the volume whose top folder is `topdir`, or empty.
QString topdirTrash(const QString& topdir) {
  const QString uid = QString::number(::geteuid());
  const QString shared = topdir + QStringLiteral("/.Trash");
  struct stat facts {};
  if (::lstat(QFile::encodeName(shared).constData(), &facts) == 0 && S_ISDIR(facts.st_mode) &&
      (facts.st_mode & S_ISVTX) != 0) {
    const QString mine = shared + QLatin1Char('/') + uid;
    if (ensureTrash(mine)) return mine;
  }
  const QString own = topdir + QStringLiteral("/.Trash-") + uid;
  return ensureTrash(own) ? own : QString();
}

// The trash on the entry's own volume, or empty when none can be used.
QString trashFor(const QString& path) {
  const std::optional<dev_t> device = deviceOf(path);
  if (!device) return {};
  const QString home = homeTrash();
  QDir().mkpath(QFileInfo(home).path());
  // On the home trash's volume only the home trash is used.
  if (deviceOf(QFileInfo(home).path()) == device) return ensureTrash(home) && deviceOf(home) == device ? home : QString();
  const QStorageInfo volume(QFileInfo(path).path());
  if (!volume.isValid() || volume.rootPath().isEmpty()) return {};
  const QString topdir = volume.rootPath() == QLatin1String("/") ? QString() : volume.rootPath();
  const QString trash = topdirTrash(topdir);
  if (trash.isEmpty() || deviceOf(trash) != device) return {};
  return trash;
}

// Claims a name in the trash by creating its info file exclusively; the
// claimed name, or empty.
QString claimName(const QString& trash, const QString& path) {
  const QString base = QFileInfo(path).fileName();
  const QByteArray info = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") + "\nDeletionDate=" +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() + "\n";
  for (int n = 1; n < 10000; ++n) {
    const QString name = n == 1 ? base : QStringLiteral("%1.%2").arg(base, QString::number(n));
    if (entryExists(trash + QStringLiteral("/files/") + name)) continue;
    const QByteArray infoPath = QFile::encodeName(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
      ::unlink(infoPath.constData());
      return {};
    }
    return name;
  }
  return {};
}

bool trashOne(const QString& path) {
  const QString trash = trashFor(path);
  if (trash.isEmpty()) return false;
  const QString name = claimName(trash, path);
  if (name.isEmpty()) return false;
  const QByteArray target = QFile::encodeName(trash + QStringLiteral("/files/") + name);
  if (::rename(QFile::encodeName(path).constData(), target.constData()) == 0) return true;
  ::unlink(QFile::encodeName(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")).constData());
  return false;
}

}  // namespace

QStringList moveToDesktopTrash(const QStringList& paths) {
  QStringList notMoved;
  for (const QString& path : paths) {
    if (path.isEmpty() || QDir::isRelativePath(path)) {
      notMoved.append(path);
      continue;
    }
    const QString clean = QDir::cleanPath(path);
    if (!entryExists(clean)) continue;
    if (!trashOne(clean) || entryExists(clean)) notMoved.append(path);
  }
  return notMoved;
}

QCoro::Task<QStringList> DesktopTrashService::moveToTrash(QStringList paths) {
  co_return moveToDesktopTrash(paths);
}

std::shared_ptr<TrashService> createTrashService() { return std::make_shared<DesktopTrashService>(); }

}  // namespace vn::trash
