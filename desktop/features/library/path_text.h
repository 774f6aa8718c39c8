// Stored paths as the library's texts show them. Paths recorded on Windows
// keep Windows rules ("C:\", "\\server\share") whatever the host is, so these
// are plain string functions and never ask the file system.
#pragma once

#include <QString>
#include <QStringList>

namespace vn::libraryscreen {

// Windows rules hold for a path that starts with a drive letter, a colon and
// a separator (either slash), or with two backslashes.
bool usesWindowsRules(const QString& path);

// The components of `path`, the root first ("C:\", "\\server\share" or "/"),
// by Windows rules where they hold, else by the host's ("/" only).
QStringList pathComponents(const QString& path);

// The folder part of `path`: "C:\a\b.mp3" -> "C:\a", "C:\b.mp3" -> "C:\",
// "/a/b.mp3" -> "/a"; a bare name gives ".".
QString parentPath(const QString& path);

// At most 4 components come back unchanged; longer paths keep the root,
// "..." and the last two components, joined by the rules' separator.
QString shortPath(const QString& path);

}  // namespace vn::libraryscreen
