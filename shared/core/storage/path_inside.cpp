// Containment on canonical paths, and the deletion it guards.
#include "shared/core/storage/path_inside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vn::storage {

namespace {

// Whether the real location `real` lies strictly below the real folder `root`.
bool strictlyBelow(const QString& real, QString root) {
  if (root.isEmpty() || real.isEmpty()) return false;
  if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
  return real.startsWith(root) && real.size() > root.size();
}

bool isPlainName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Where a link points, its folder's links resolved; empty when that folder
// does not exist.
QString realTargetOf(const QFileInfo& link) {
  const QFileInfo target(link.symLinkTarget());
  const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + target.fileName();
}

}  // namespace

bool isInsideFolder(const QString& path, const QString& folder) {
  if (path.isEmpty() || folder.isEmpty()) return false;
  // canonicalFilePath is empty for a path that does not exist.
  return strictlyBelow(QFileInfo(path).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
}

std::optional<QString> childPath(const QString& folder, const QString& name, ChildUse use) {
  if (folder.isEmpty() || !isPlainName(name)) return std::nullopt;
  const QString path = QDir(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())).filePath(name);
  if (use == ChildUse::entryItself) return path;
  const QFileInfo entry(path);
  if (!entry.isSymLink() && !entry.exists()) return path;
  const QString real = entry.exists() ? entry.canonicalFilePath() : realTargetOf(entry);
  if (!strictlyBelow(real, QFileInfo(folder).canonicalFilePath())) return std::nullopt;
  return path;
}

bool deleteFileInside(const QString& path, const QString& folder) {
  try {
    if (!isInsideFolder(path, folder)) return false;
    const QString real = QFileInfo(path).canonicalFilePath();
    if (!QFileInfo(real).isFile()) return false;
    return QFile::remove(real);
  } catch (...) {
    return false;
  }
}

}  // namespace vn::storage
