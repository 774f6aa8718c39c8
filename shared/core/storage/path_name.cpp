// The last path component.
#include "shared/core/storage/path_name.h"

namespace vn::storage {

QString lastPathComponent(const QString& path, PathSeparators separators) {
  const auto separates = [separators](QChar c) {
    return c == u'/' || (separators == PathSeparators::windows && c == u'\\');
  };
  qsizetype end = path.size();
  while (end > 0 && separates(path[end - 1])) --end;
  qsizetype start = end;
  while (start > 0 && !separates(path[start - 1])) --start;
  return path.mid(start, end - start);
}

}  // namespace vn::storage
