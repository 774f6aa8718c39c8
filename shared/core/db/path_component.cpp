// Path reduction for the path columns.
#include "shared/core/db/path_component.h"

namespace vn::db {

// Trimming stops at one character, so "//" gives "/", while "a/b//" is cut to "a/b" and gives "b";
// empty stays empty.
QString lastPathComponent(const QString& path) {
  qsizetype end = path.size();
  while (end > 1 && path[end - 1] == QLatin1Char('/')) --end;
  const QString trimmed = path.left(end);
  const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
  return slash < 0 || trimmed == QStringLiteral("/") ? trimmed : trimmed.mid(slash + 1);
}

}  // namespace vn::db
