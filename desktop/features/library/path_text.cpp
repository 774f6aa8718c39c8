// Windows-looking and host paths split, shortened and cut to their folder.
#include "desktop/features/library/path_text.h"

namespace vn::libraryscreen {

namespace {

// A backslash separates only under Windows rules. On a "/" path it belongs to the name, so
// "/a/b\c" has the components "/", "a" and "b\c".
bool isSlash(QChar c, bool windows) { return c == u'/' || (windows && c == u'\\'); }

bool isDriveLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The root prefix and where the rest begins.
struct Rooted {
  QString root;
  qsizetype rest = 0;
};

// Gives the root and the index where the remaining components start; a path with no root gives an
// empty root and index 0, so the whole text is then split as components.
Rooted splitRoot(const QString& path, bool windows) {
  if (!windows) {
    if (path.startsWith(u'/')) return {QStringLiteral("/"), 1};
    return {};
  }
  if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == u':') {
    // The root is written with a backslash whichever slash the path has, so "C:/a" and "C:\a" both
    // get the root "C:\" and the rest from index 3.
    if (path.size() >= 3 && isSlash(path[2], true)) return {path.left(2) + u'\\', 3};
    return {path.left(2), 2};
  }
  if (path.startsWith(QStringLiteral("\\\\"))) {
    // \\server\share: the share belongs to the root.
    qsizetype i = 2;
    int parts = 0;
    // For "\\srv\share\a" the first pass reads "srv" and steps over the separator at 5. The second
    // reads "share" and stops on the separator at 11, which stays out of the root.
    while (i < path.size() && parts < 2) {
      const qsizetype start = i;
      while (i < path.size() && !isSlash(path[i], true)) ++i;
      // An empty stretch does not count as a part, so doubled separators before the share are
      // skipped.
      if (i > start) ++parts;
      if (parts < 2 && i < path.size()) ++i;
    }
    return {path.left(i), i < path.size() ? i + 1 : i};
  }
  if (!path.isEmpty() && isSlash(path[0], true)) return {QStringLiteral("\\"), 1};
  return {};
}

QStringList splitRest(const QString& rest, bool windows) {
  QStringList parts;
  QString current;
  for (QChar c : rest) {
    if (isSlash(c, windows)) {
      // Empty pieces are dropped, so doubled and trailing separators leave no component: "a//b/"
      // gives "a" and "b".
      if (!current.isEmpty()) parts.append(current);
      current.clear();
    } else {
      current.append(c);
    }
  }
  if (!current.isEmpty()) parts.append(current);
  return parts;
}

QString joinUnder(const QString& root, const QStringList& parts, QChar separator) {
  QString out = root;
  for (const QString& part : parts) {
    // "/" and "C:\" already end in a separator, while a share root does not and gets one here.
    if (!out.isEmpty() && !isSlash(out.back(), true)) out.append(separator);
    out.append(part);
  }
  return out;
}

}  // namespace

bool usesWindowsRules(const QString& path) {
  if (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == u':' && isSlash(path[2], true)) return true;
  return path.startsWith(QStringLiteral("\\\\"));
}

QStringList pathComponents(const QString& path) {
  const bool windows = usesWindowsRules(path);
  const Rooted rooted = splitRoot(path, windows);
  QStringList parts = splitRest(path.mid(rooted.rest), windows);
  if (!rooted.root.isEmpty()) parts.prepend(rooted.root);
  return parts;
}

QString parentPath(const QString& path) {
  const bool windows = usesWindowsRules(path);
  const Rooted rooted = splitRoot(path, windows);
  QStringList parts = splitRest(path.mid(rooted.rest), windows);
  if (!parts.isEmpty()) parts.removeLast();
  // A root is its own parent, so walking upwards ends there.
  if (parts.isEmpty()) return rooted.root.isEmpty() ? QStringLiteral(".") : rooted.root;
  return joinUnder(rooted.root, parts, windows ? u'\\' : u'/');
}

QString shortPath(const QString& path) {
  const bool windows = usesWindowsRules(path);
  const Rooted rooted = splitRoot(path, windows);
  const QStringList rest = splitRest(path.mid(rooted.rest), windows);
  const qsizetype components = rest.size() + (rooted.root.isEmpty() ? 0 : 1);
  // The root counts as a component: "/a/b/c" has 4 and keeps its exact text, while "/a/b/c/d" has
  // 5 and becomes "/.../c/d".
  if (components <= 4) return path;
  const QString first = rooted.root.isEmpty() ? rest.front() : rooted.root;
  return joinUnder(first, {QStringLiteral("..."), rest[rest.size() - 2], rest.back()}, windows ? u'\\' : u'/');
}

}  // namespace vn::libraryscreen
