// The last path component, its extension and its stem.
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

namespace {

// Where the extension's dot is in a last component; none for a leading dot.
qsizetype extensionDot(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? dot : -1;
}

}  // namespace

QString pathExtension(const QString& path, PathSeparators separators) {
  const QString name = lastPathComponent(path, separators);
  const qsizetype dot = extensionDot(name);
  return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString pathStem(const QString& path, PathSeparators separators) {
  const QString name = lastPathComponent(path, separators);
  const qsizetype dot = extensionDot(name);
  return dot < 0 ? name : name.left(dot);
}

}  // namespace vn::storage
