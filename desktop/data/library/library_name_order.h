// The in-memory order of the title and author sorts: keys that ignore a
// leading article, sort authors by surname and fold accented letters onto
// their base letters, and the letter sections of the A-Z rail.
#pragma once

#include "desktop/data/library/library_records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vn::desktoplibrary {

struct NameRow {
  QString id;
  QString title;
  std::optional<QString> author;
};

class LibraryNameOrder {
 public:
  // Full lower case, then the folding table's base letters.
  static QString fold(const QString& text);
  // Trimmed, one leading "the ", "an " or "a " dropped, trimmed again, folded.
  static QString titleKey(const QString& title);
  // "" for none or blank; the part before a "," after the first character;
  // otherwise the last word that is not a suffix (Jr., III, PhD ...), folded.
  static QString authorKey(const std::optional<QString>& author);
  // "A" to "Z" for a lower-case ASCII first letter, "#" for anything else.
  static QString letterOf(const QString& key);
};

// One book's keys in the name order.
struct NameKeys {
  QString title;       // LibraryNameOrder::titleKey
  QString author;      // LibraryNameOrder::authorKey
  QString authorFull;  // the whole author, trimmed and folded
  bool authorBlank = false;

  static NameKeys of(const QString& title, const std::optional<QString>& author);
  // 0 for keys under "#", 1 for those under a letter.
  static int rankOf(const QString& key);
  // The UTF-16 code units, big-endian: as blobs they compare as QString::compare does.
  static QByteArray sortable(const QString& key);
};

struct NameOrdered {
  QStringList ids;
  QStringList letters;

  // `sort` is title or author.
  static NameOrdered of(const std::vector<NameRow>& rows, bool descending, LibrarySort sort);
  // One letter section per run of equal letters.
  LibrarySections sections(LibrarySort sort) const;
  bool operator==(const NameOrdered&) const = default;
};

}  // namespace vn::desktoplibrary
