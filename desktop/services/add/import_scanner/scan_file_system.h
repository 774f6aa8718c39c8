// The import scanner's view of the disk: one folder's children without
// following links, what one dropped path is, the extended-length form of a
// long Windows path, the bucket of a file name, and the names a walk passes
// over.
#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shared/core/storage/path_name.h"

namespace vn::storage {
class AppPaths;
}

namespace vn::importscanner {

enum class ScanEntryKind { file, directory, link };

// One child of a listed folder, or one described input path.
struct ScanEntry {
  QString name;  // the last path segment; a name that is no text with U+FFFD for its bad bytes
  ScanEntryKind kind = ScanEntryKind::file;
  qint64 size = 0;                     // bytes for a file; 0 for a folder or link
  std::optional<QDateTime> modified;   // a file's last change; none for a folder or link
  // Where to open a file or folder whose name is no text: a link, under a
  // name that is, to its real bytes. None for every other entry.
  std::optional<QString> path{};

  bool operator==(const ScanEntry&) const = default;
};

// The kind of a file by its extension; the first that matches wins.
enum class FileBucket { audio, drm, image, sidecar, ebook, other };

// Paths of the file system the scanner walks separate with "/" only here: a
// backslash is an ordinary character of a Linux file name.
inline constexpr storage::PathSeparators kNativeSeparators = storage::PathSeparators::slashOnly;

// The native join of a folder and a child's name.
QString joinScanPath(const QString& folder, const QString& name);
// The folder above a path ("" for a bare name).
QString parentScanPath(const QString& path);

// The disk as the scanner reads it. Both calls run the file system work on a
// worker and answer on the calling thread's event loop.
class ScanFileSystem {
 public:
  virtual ~ScanFileSystem() = default;
  // The children in the order the operating system lists them; a link is a
  // link whatever it points at. A file whose status cannot be read is left
  // out; a folder that cannot be listed fails with a FileSystemError.
  virtual QCoro::Task<std::vector<ScanEntry>> list(QString folder) const = 0;
  // What one input path is, following a link once; none for a missing path,
  // anything that is neither file nor folder, or an unreadable status.
  virtual QCoro::Task<std::optional<ScanEntry>> entryOf(QString path) const = 0;
};

// The folder the real file system keeps its links to names that are no
// text in: "name-links" in the data folder of `paths`, so books kept in place
// go on playing through them.
QString defaultNameLinkFolder(const storage::AppPaths& paths);

// A path as the file system spells it, to hand to the scanner: its text when
// its bytes are UTF-8, else the link the listing would make for it under
// `linkFolder` (the lossy text when no link can be made).
QString openablePath(const QByteArray& native, const QString& linkFolder);

// The real file system. A file or folder name that is not valid UTF-8 would
// not survive the trip through a QString, so the listing gives such an entry
// a link under `linkFolder` (one subfolder per real path) that opens it.
class IoScanFileSystem final : public ScanFileSystem {
 public:
  // `linkFolder` is defaultNameLinkFolder of the data folder in the app.
  explicit IoScanFileSystem(std::function<QString()> linkFolder);
  QCoro::Task<std::vector<ScanEntry>> list(QString folder) const override;
  QCoro::Task<std::optional<ScanEntry>> entryOf(QString path) const override;

 private:
  std::function<QString()> linkFolder_;
};

// The real file system with its links in the name-link folder of `paths`.
std::shared_ptr<const ScanFileSystem> ioScanFileSystemOf(std::shared_ptr<storage::AppPaths> paths);

// A path of 240 UTF-16 code units or more, rooted at a drive ("C:\") or a
// share ("\\server"), in its extended-length form ("\\?\C:\..." or
// "\\?\UNC\server\..."), normalised by Windows rules. Shorter paths, paths
// already in that form and any other path (relative, POSIX) come back as given.
QString windowsExtendedPath(const QString& path);

FileBucket bucketForName(const QString& name);

// Hidden and Office lock names, partial downloads, and system files and
// folders ("thumbs.db", "$recycle.bin", ...), in any letter case.
bool isIgnoredName(const QString& name);

}  // namespace vn::importscanner
