// Name hints: a folder or file name read into a clean title and the facts it
// carries (a narrator in braces, a year in parentheses, a leading volume),
// the common title of a run of numbered files, and the names that carry no
// title at all. Pure functions.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vn::importscanner {

struct NameHints {
  QString title;  // never empty when the name was not empty
  std::optional<QString> narrator;
  std::optional<int> year;
  std::optional<int> volume;

  bool operator==(const NameHints&) const = default;
};

NameHints parseNameHints(const QString& name);

// The title shared by file names without extension ("Harbor Lights - Part 01",
// "Harbor Lights - Part 02" -> "Harbor Lights"), in the first stem's letter
// case; none when it would be shorter than 3 characters.
std::optional<QString> commonTitlePrefix(const QStringList& stems);

// A stem that says nothing: 2 characters or fewer, only digits, or a word
// such as track, part or disc with an optional number.
bool isJunkStem(const QString& stem);

// A folder name such as "MP3", "Audiobooks" or "Files" that names no book.
bool isGenericFolderName(const QString& name);

}  // namespace vn::importscanner
