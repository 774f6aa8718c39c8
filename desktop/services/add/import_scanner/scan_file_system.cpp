// Listing and describing paths with lstat/stat on the thread pool; the pure
// path and name rules.
#include "desktop/services/add/import_scanner/scan_file_system.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUtf8StringView>

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/core/audio_ingest/audio_file_names.h"
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/util/async/worker_task.h"

namespace vn::importscanner {

namespace {

const QString kExtendedPrefix = QStringLiteral("\\\\?\\");

QDateTime modifiedOf(const struct stat& info) {
  // Seconds are widened to 64 bits before the multiplication, and nanoseconds are cut, not
  // rounded, to milliseconds.
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(info.st_mtim.tv_sec) * 1000 +
                                        info.st_mtim.tv_nsec / 1000000);
}

ScanEntry fileEntry(const QString& name, const struct stat& info) {
  return {name, ScanEntryKind::file, static_cast<qint64>(info.st_size), modifiedOf(info), std::nullopt};
}

// Lets the unique_ptr in listNow close the folder on every way out, including the exceptions.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The link that opens `native` under a name that is text:
// {links}/{16 hex digits of the path's SHA-256}/{shown name}. A link already
// there is kept when it points at the same bytes. None when it cannot be made.
std::optional<QString> readableLink(const QByteArray& native, const QString& shown, const QString& links) {
  if (links.isEmpty()) return std::nullopt;
  // The key covers the full path, so two files in different folders that decode to the same shown
  // name get separate links, and the same path finds its link again on a later scan.
  const QString key = QString::fromLatin1(QCryptographicHash::hash(native, QCryptographicHash::Sha256).toHex().left(16));
  const QString folder = QDir(links).filePath(key);
  if (!QDir().mkpath(folder)) return std::nullopt;
  const QString link = QDir(folder).filePath(shown);
  const QByteArray linkName = QFile::encodeName(link);
  // One byte larger than the expected target, because readlink cuts a long target silently. For a
  // 10-byte path the buffer holds 11, so a link to something longer reads 11 bytes and fails the
  // comparison below.
  QByteArray target(static_cast<qsizetype>(native.size()) + 1, '\0');
  const ssize_t read = ::readlink(linkName.constData(), target.data(), static_cast<size_t>(target.size()));
  if (read == native.size() && target.left(read) == native) return link;
  ::unlink(linkName.constData());
  // symlink does not replace an existing name, which is why a link to other bytes was unlinked
  // first.
  if (::symlink(native.constData(), linkName.constData()) != 0) return std::nullopt;
  return link;
}

// Runs on a worker thread and blocks there. The listing is complete or it throws: entries read
// before an error are dropped with the exception.
std::vector<ScanEntry> listNow(const QString& folder, const QString& links) {
  const QByteArray listed = QFile::encodeName(windowsExtendedPath(folder));
  std::unique_ptr<DIR, DirCloser> dir(::opendir(listed.constData()));
  if (!dir) {
    throw platform::FileSystemError(QStringLiteral("Directory listing failed"), folder,
                                    platform::OsError::fromErrno(errno));
  }
  std::vector<ScanEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on an error. Only errno tells them apart, and a
    // successful call does not reset it.
    errno = 0;
    const dirent* child = ::readdir(dir.get());
    if (!child) {
      if (errno != 0) {
        throw platform::FileSystemError(QStringLiteral("Directory listing failed"), folder,
                                        platform::OsError::fromErrno(errno));
      }
      break;
    }
    const QByteArray raw(child->d_name);
    if (raw == "." || raw == "..") continue;
    const QString name = QFile::decodeName(raw);
    // The real bytes of the name, not its decoded text, reach the disk.
    const QByteArray native = QFile::encodeName(joinScanPath(folder, QString())) + raw;
    struct stat info {};
    // lstat describes the link itself, so links are reported as links and never followed from
    // here. With stat, a link to a parent folder would look like an ordinary folder and could send
    // a walk round in circles.
    if (::lstat(native.constData(), &info) != 0) continue;  // left out
    ScanEntry entry;
    if (S_ISLNK(info.st_mode)) {
      entries.push_back({name, ScanEntryKind::link, 0, std::nullopt, std::nullopt});
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      entry = {name, ScanEntryKind::directory, 0, std::nullopt, std::nullopt};
    } else if (S_ISREG(info.st_mode)) {
      entry = fileEntry(name, info);
    } else {
      // Sockets, pipes and devices are neither book files nor folders.
      continue;
    }
    // The decoded name of such an entry no longer leads back to its bytes, so the link is the way
    // to open it. If no link can be made the entry is still listed, without a path.
    if (!QUtf8StringView(raw).isValidUtf8()) entry.path = readableLink(native, name, links);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<ScanEntry> entryNow(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const QString name = storage::lastPathComponent(path, kNativeSeparators);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0) return std::nullopt;
  // For a link this overwrites `info` with the target's status, while the name stays the link's
  // own. A broken link counts as missing.
  if (S_ISLNK(info.st_mode) && ::stat(native.constData(), &info) != 0) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return ScanEntry{name, ScanEntryKind::directory, 0, std::nullopt, std::nullopt};
  if (S_ISREG(info.st_mode)) return fileEntry(name, info);
  return std::nullopt;
}

// Windows normalisation of a path rooted at a drive or a share: backslashes,
// no empty or "." segments, ".." resolved without climbing above the root.
std::optional<QString> normalisedRooted(QString path) {
  // Must come before the root checks, which look for backslashes only: "//server/share" is
  // recognised as a share this way.
  path.replace(QLatin1Char('/'), QLatin1Char('\\'));
  QString root;
  int kept = 0;  // leading segments ".." may not remove: a share's server and name
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:\\\\"));
  if (path.startsWith(QStringLiteral("\\\\"))) {
    root = QStringLiteral("\\\\");
    kept = 2;
  } else if (drive.match(path).hasMatch()) {
    root = path.left(3);
  } else {
    return std::nullopt;
  }
  QStringList segments;
  for (const QString& segment : path.mid(root.size()).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
    if (segment == u".") continue;
    if (segment == u"..") {
      // In "\\server\share\..\x" the two kept segments stay and the result is "\\server\share\x",
      // while "C:\A\..\B" becomes "C:\B".
      if (segments.size() > kept) segments.removeLast();
      continue;
    }
    segments.push_back(segment);
  }
  return root + segments.join(QLatin1Char('\\'));
}

}  // namespace

// An empty name gives the folder with a closing slash, which listNow relies on to append a child's
// raw bytes. The root "/" does not get a second slash.
QString joinScanPath(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return name;
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Closing slashes are passed over first: "/a/b/" gives "/a", and "/a" gives "/". The root is its
// own parent, so a loop that climbs must stop there by itself.
QString parentScanPath(const QString& path) {
  qsizetype end = path.size();
  while (end > 1 && path[end - 1] == u'/') --end;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
  if (slash < 0) return QString();
  return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString defaultNameLinkFolder(const storage::AppPaths& paths) {
  return QDir(paths.appDocumentsRoot()).filePath(QStringLiteral("name-links"));
}

QString openablePath(const QByteArray& native, const QString& linkFolder) {
  const QString text = QFile::decodeName(native);
  if (QUtf8StringView(native).isValidUtf8()) return text;
  // Built from the decoded text exactly as listNow does, so the same bytes lead to the same link.
  const QString shown = storage::lastPathComponent(text, kNativeSeparators);
  return readableLink(native, shown, linkFolder).value_or(text);
}

IoScanFileSystem::IoScanFileSystem(std::function<QString()> linkFolder) : linkFolder_(std::move(linkFolder)) {}

std::shared_ptr<const ScanFileSystem> ioScanFileSystemOf(std::shared_ptr<storage::AppPaths> paths) {
  // The lambda holds a share of `paths`, which therefore lives as long as the file system object.
  // The folder is worked out anew for each listing.
  return std::make_shared<IoScanFileSystem>([paths] { return defaultNameLinkFolder(*paths); });
}

// The path is taken by value because a coroutine can outlive the caller's string. The link folder
// is asked for before the work moves to the worker, and the worker gets copies only.
QCoro::Task<std::vector<ScanEntry>> IoScanFileSystem::list(QString folder) const {
  const QString links = linkFolder_ ? linkFolder_() : QString();
  QCoro::Task<std::vector<ScanEntry>> work = async::onWorker([folder, links] { return listNow(folder, links); });
  co_return co_await work;
}

// The path is encoded from its text, so a name that is not UTF-8 must have gone through
// openablePath first.
QCoro::Task<std::optional<ScanEntry>> IoScanFileSystem::entryOf(QString path) const {
  QCoro::Task<std::optional<ScanEntry>> work = async::onWorker([path] { return entryNow(path); });
  co_return co_await work;
}

QString windowsExtendedPath(const QString& path) {
  constexpr qsizetype kLongPath = 240;
  // The prefix check has to come before normalising, since "\\?\C:\..." also starts like a share.
  // The length is that of the path as given, not of its normalised form.
  if (path.size() < kLongPath || path.startsWith(kExtendedPrefix)) return path;
  const std::optional<QString> normalised = normalisedRooted(path);
  if (!normalised) return path;
  // mid(2) drops the share's own two backslashes: "\\server\share\x" becomes
  // "\\?\UNC\server\share\x".
  if (normalised->startsWith(QStringLiteral("\\\\"))) return kExtendedPrefix + QStringLiteral("UNC\\") + normalised->mid(2);
  return kExtendedPrefix + *normalised;
}

FileBucket bucketForName(const QString& name) {
  const QString extension = storage::pathExtension(name);
  if (extension.isEmpty()) return FileBucket::other;
  // Audio is asked first, so an extension found in both audio lists counts as importable.
  if (audioingest::importableAudioExtensions().contains(extension)) return FileBucket::audio;
  if (audioingest::drmProtectedAudioExtensions().contains(extension)) return FileBucket::drm;
  static const QStringList images{"jpg", "jpeg", "png", "webp", "gif", "bmp"};
  static const QStringList sidecars{"opf", "nfo", "json", "txt", "cue", "m3u", "m3u8", "pls"};
  static const QStringList ebooks{"epub", "pdf"};
  if (images.contains(extension)) return FileBucket::image;
  if (sidecars.contains(extension)) return FileBucket::sidecar;
  if (ebooks.contains(extension)) return FileBucket::ebook;
  return FileBucket::other;
}

bool isIgnoredName(const QString& name) {
  const QString lower = name.toLower();
  // Every name with a leading dot is passed over, folders included.
  if (lower.startsWith(QLatin1Char('.')) || lower.startsWith(QStringLiteral("~$"))) return true;
  for (const char* end : {".part", ".tmp", ".crdownload"}) {
    if (lower.endsWith(QLatin1String(end))) return true;
  }
  static const QStringList system{"thumbs.db", "desktop.ini", "@eadir", "$recycle.bin", "system volume information"};
  // System names must match in full, so "thumbs.db.jpg" is not ignored by this list.
  return system.contains(lower);
}

}  // namespace vn::importscanner
