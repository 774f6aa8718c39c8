// Title and author keys, the folding table and the name order.
#include "desktop/data/library/library_name_order.h"

#include "desktop/data/library/library_sql.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace vn::desktoplibrary {

namespace {

// Turns titles and authors into folded keys, sorts rows by them and cuts the result into letter
// sections. NameKeys::of builds a row's keys, NameOrdered::of puts them into Keyed in the order
// the sort compares them, and sections() then walks the finished letters. ids and letters run in
// parallel: the same position means the same book in both. The fold table is built on first use
// and then kept.
const QHash<QChar, QChar>& foldTable() {
  static const QHash<QChar, QChar> table = [] {
    const std::pair<char, const char16_t*> rows[] = {
        {'a', u"àáâãäåāăąæ"}, {'c', u"çćĉċč"},      {'d', u"ďđð"},        {'e', u"èéêëēĕėęě"}, {'g', u"ĝğġģ"},
        {'h', u"ĥħ"},         {'i', u"ìíîïĩīĭįı"}, {'j', u"ĵ"},          {'k', u"ķ"},         {'l', u"ĺļľŀł"},
        {'n', u"ñńņňŉ"},      {'o', u"òóôõöøōŏőœ"}, {'r', u"ŕŗř"},        {'s', u"śŝşšß"},     {'t', u"ţťŧþ"},
        {'u', u"ùúûüũūŭůűų"}, {'w', u"ŵ"},          {'y', u"ýÿŷ"},        {'z', u"źżž"}};
    QHash<QChar, QChar> out;
    for (const auto& [base, chars] : rows) {
      for (const char16_t* c = chars; *c; ++c) out.insert(QChar(*c), QLatin1Char(base));
    }
    return out;
  }();
  return table;
}

bool mayNeedFolding(const QString& text) {
  // Every character in the table lies above 0xC0, so plain ASCII text skips the lookups.
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xC0; });
}

// One row's keys in the order they are compared. Which name key is primary depends on the sort,
// and blank can be true only in the author sort.
struct Keyed {
  QString id;
  QString primary;
  QString secondary;
  QString tertiary;
  bool blank = false;
};

}  // namespace

QString LibraryNameOrder::fold(const QString& text) {
  QString lower = text.toLower();
  if (!mayNeedFolding(lower)) return lower;
  const auto& table = foldTable();
  for (QChar& c : lower) {
    const auto it = table.constFind(c);
    if (it != table.constEnd()) c = *it;
  }
  return lower;
}

QString LibraryNameOrder::titleKey(const QString& title) {
  QString t = title.trimmed();
  const QString lower = t.toLower();
  // The space is part of the prefix: "Theory" stays whole, while "The Hobbit" loses four
  // characters and gives "hobbit". One branch runs at most, so "The A Team" gives "a team".
  if (lower.startsWith(QLatin1String("the "))) {
    t = t.mid(4);
  } else if (lower.startsWith(QLatin1String("an "))) {
    t = t.mid(3);
  } else if (lower.startsWith(QLatin1String("a "))) {
    t = t.mid(2);
  }
  return fold(t.trimmed());
}

QString LibraryNameOrder::authorKey(const std::optional<QString>& author) {
  if (!author || author->trimmed().isEmpty()) return {};
  const QString text = author->trimmed();
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  // The part before the comma is kept whole: "Le Guin, Ursula" gives "le guin", but "Ursula Le
  // Guin" goes on to the last word, "guin".
  if (comma > 0) return fold(text.left(comma).trimmed());
  static const QRegularExpression kSpaces(QStringLiteral("\\s+"));
  static const QRegularExpression kSuffix(QStringLiteral("^(jr\\.?|sr\\.?|ii|iii|iv|phd\\.?|md\\.?|esq\\.?)$"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QStringList words = text.split(kSpaces, Qt::SkipEmptyParts);
  qsizetype i = words.size() - 1;
  while (i > 0 && kSuffix.match(words[i]).hasMatch()) --i;
  // The walk back over suffixes stops at the first word: "Martin King Jr." gives "king", and a
  // lone "Jr." stays "jr.".
  return fold(words[i]);
}

QString LibraryNameOrder::letterOf(const QString& key) {
  if (!key.isEmpty()) {
    const char16_t c = key.front().unicode();
    if (c >= u'a' && c <= u'z') return QString(QChar(c - u'a' + u'A'));
  }
  return QStringLiteral("#");
}

NameKeys NameKeys::of(const QString& title, const std::optional<QString>& author) {
  return {LibraryNameOrder::titleKey(title), LibraryNameOrder::authorKey(author),
          LibraryNameOrder::fold(author.value_or(QString()).trimmed()), !author || author->trimmed().isEmpty()};
}

int NameKeys::rankOf(const QString& key) { return LibraryNameOrder::letterOf(key) == QLatin1String("#") ? 0 : 1; }

QByteArray NameKeys::sortable(const QString& key) {
  QByteArray out;
  out.reserve(key.size() * 2);
  for (const QChar c : key) {
    // High byte first, so that comparing bytes follows the code units: U+00FF gives 00 FF and
    // U+0100 gives 01 00, which sorts after it.
    out.append(char(c.unicode() >> 8));
    out.append(char(c.unicode() & 0xFF));
  }
  return out;
}

NameOrdered NameOrdered::of(const std::vector<NameRow>& rows, bool descending, LibrarySort sort) {
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (const NameRow& row : rows) {
    const NameKeys k = NameKeys::of(row.title, row.author);
    if (sort == LibrarySort::author) {
      keyed.push_back({row.id, k.author, k.authorFull, k.title, k.authorBlank});
    } else {
      keyed.push_back({row.id, k.title, k.author, k.authorFull, false});
    }
  }
  const int factor = descending ? -1 : 1;
  std::sort(keyed.begin(), keyed.end(), [factor](const Keyed& a, const Keyed& b) {
    // Blank authors go last in both directions, since factor is not applied here.
    if (a.blank != b.blank) return b.blank;
    // Keys under "#" precede the letters ascending and follow them descending: "1984" against
    // "dune" gives r = -1, which sorts first with factor 1 and last with -1.
    if (const int r = NameKeys::rankOf(a.primary) - NameKeys::rankOf(b.primary); r != 0) return r * factor < 0;
    if (const int c = a.primary.compare(b.primary); c != 0) return c * factor < 0;
    // Ties stay ascending in either direction, and the id at the end gives equal names a fixed
    // order.
    if (const int c = a.secondary.compare(b.secondary); c != 0) return c < 0;
    if (const int c = a.tertiary.compare(b.tertiary); c != 0) return c < 0;
    return a.id.compare(b.id) < 0;
  });
  NameOrdered out;
  for (const Keyed& k : keyed) {
    out.ids << k.id;
    out.letters << (k.blank ? QStringLiteral("?") : LibraryNameOrder::letterOf(k.primary));
  }
  return out;
}

LibrarySections NameOrdered::sections(LibrarySort sort) const {
  LibrarySections out{sort, {}};
  for (qsizetype i = 0; i < letters.size(); ++i) {
    // Letters A, A, C give A at index 0 with count 2, then C at index 2 with count 1. A section
    // opens with count 0 because the increment below also counts its first book.
    if (out.sections.empty() || out.sections.back().key != letters[i]) {
      out.sections.push_back({letters[i], LibrarySql::label(letters[i]), 0, int(i), LibrarySectionKind::letter});
    }
    ++out.sections.back().count;
  }
  return out;
}

}  // namespace vn::desktoplibrary
