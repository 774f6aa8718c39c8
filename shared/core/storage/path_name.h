// The last component of a path, its extension and its stem: the one rule for
// the file names that stored paths keep and that folders are joined with.
#pragma once

#include <QString>

namespace vn::storage {

// Which characters end a component. Stored paths come from Windows, where
// both "\" and "/" separate; `slashOnly` is for texts whose rule says "/".
enum class PathSeparators { windows, slashOnly };

// "C:\books\a\01.mp3" and "/music/a/01.mp3" -> "01.mp3". Trailing separators
// are not a component of their own ("a/b/" -> "b"); a bare name comes back
// unchanged, and a text of separators only has no name (empty).
QString lastPathComponent(const QString& path, PathSeparators separators = PathSeparators::windows);

// The last component's extension, lower-cased and without the dot: "Cover.JPG"
// -> "jpg". Empty when it has none; a name whose only dot is its first
// character (".nomedia") has none.
QString pathExtension(const QString& path, PathSeparators separators = PathSeparators::windows);

// The last component without its extension: "a/01 Intro.mp3" -> "01 Intro";
// ".nomedia" stays whole. Not trimmed.
QString pathStem(const QString& path, PathSeparators separators = PathSeparators::windows);

}  // namespace vn::storage
