// Containment on canonical paths, and the deletion it guards.
#include "shared/core/storage/path_inside.h"

#include <QFile>
#include <QFileInfo>

namespace vn::storage {

bool isInsideFolder(const QString& path, const QString& folder) {
  if (path.isEmpty() || folder.isEmpty()) return false;
  // canonicalFilePath is empty for a path that does not exist.
  QString root = QFileInfo(folder).canonicalFilePath();
  const QString real = QFileInfo(path).canonicalFilePath();
  if (root.isEmpty() || real.isEmpty()) return false;
  if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
  return real.startsWith(root) && real.size() > root.size();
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
