// The text rules for catalogue texts on the Discover screens.
#include "shared/core/store/store_text_rules.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace vn::store {

// Turns raw catalogue strings into values ready for display: narrator names, genre lists, plain
// text, language labels and a small number derived from a text. The functions keep no state beyond
// constant patterns and can be called in any order. nameWords supports narratorsOf, which uses its
// word sets to leave out the author. It lower-cases the text and treats everything below U+00C0
// except a to z as a separator, so "J. O'Brien" gives "brien", "j" and "o".
std::set<QString> nameWords(const QString& text) {
  std::set<QString> words;
  QString word;
  for (const QChar c : text.toLower()) {
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || u >= 0x00C0) {
      word += c;
    } else if (!word.isEmpty()) {
      words.insert(word);
      word.clear();
    }
  }
  if (!word.isEmpty()) words.insert(word);
  return words;
}

// Counts each name over the chapters and lists the most frequent first. Names differing in case
// count as different people.
QStringList narratorsOf(const catalog::CatalogBookDetail& detail) {
  // The word "and" needs a blank on each side, so a name such as "Sandy" is not cut.
  static const QRegularExpression separator(QStringLiteral(R"(\s*(?:,|;| & | and )\s*)"));
  const std::set<QString> authorWords = nameWords(detail.author);
  QStringList order;
  std::map<QString, int> counts;
  for (const catalog::CatalogChapter& chapter : detail.chapters) {
    const QString text = chapter.narrator.value_or(QString()).trimmed();
    if (text.isEmpty() || text.toLower() == QLatin1String("unknown")) continue;
    for (const QString& raw : text.split(separator)) {
      const QString name = raw.trimmed();
      if (name.isEmpty()) continue;
      const std::set<QString> words = nameWords(name);
      // A name is left out when all its words occur in the author's: for "Mark Twain", "Twain"
      // goes but "Mark Smith" stays. The empty tests matter because an empty set is included in
      // every set. std::includes needs sorted ranges, which std::set provides.
      if (!words.empty() && !authorWords.empty() &&
          std::includes(authorWords.begin(), authorWords.end(), words.begin(), words.end())) {
        continue;
      }
      if (counts[name]++ == 0) order << name;
    }
  }
  // Stability keeps names with equal counts in order of first appearance: chapters read by Ann,
  // Bob, Cy and Bob give Bob, Ann, Cy.
  std::stable_sort(order.begin(), order.end(),
                   [&counts](const QString& a, const QString& b) { return counts[a] > counts[b]; });
  return order;
}

QStringList splitGenres(const std::optional<QString>& text) {
  if (!text) return {};
  static const QRegularExpression separators(QStringLiteral("[,;]"));
  QStringList out;
  std::set<QString> seen;
  for (const QString& raw : text->split(separators)) {
    const QString piece = raw.trimmed();
    // Duplicates are found without regard to case and the first spelling is kept, so "Drama;
    // drama, Poetry" gives Drama and Poetry.
    if (piece.isEmpty() || !seen.insert(piece.toLower()).second) continue;
    out << piece;
    if (out.size() == 6) break;
  }
  return out;
}

namespace {

// One pass from left to right: what an entity gives is text and is never
// read again, so "&amp;lt;" stays the four characters "&lt;".
QString decodeEntities(const QString& text) {
  static const std::pair<QLatin1String, QChar> entities[] = {
      {QLatin1String("&amp;"), u'&'},  {QLatin1String("&lt;"), u'<'},   {QLatin1String("&gt;"), u'>'},
      {QLatin1String("&quot;"), u'"'}, {QLatin1String("&#39;"), u'\''}, {QLatin1String("&apos;"), u'\''},
      {QLatin1String("&nbsp;"), u' '},
  };
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    bool decoded = false;
    if (text[i] == u'&') {
      for (const auto& [name, value] : entities) {
        if (QStringView(text).sliced(i).startsWith(name)) {
          out += value;
          i += name.size();
          decoded = true;
          break;
        }
      }
    }
    // An ampersand that starts no listed entity is copied as it stands, so "&copy;" comes out
    // unchanged.
    if (!decoded) out += text[i++];
  }
  return out;
}

}  // namespace

// The order of the steps matters. Breaks are converted before tags are stripped, or they would
// vanish with them. Entities are decoded after the stripping, so "&lt;b&gt;" survives as the text
// "<b>". Blank runs shrink to one before looseBreak, which removes a single blank on each side.
// "<p>A</p><p>B</p>" becomes A, an empty line and B.
QString plainTextFromHtml(const QString& html) {
  using RE = QRegularExpression;
  static const RE lineBreak(QStringLiteral(R"(<br\s*/?>)"), RE::CaseInsensitiveOption);
  static const RE paragraphEnd(QStringLiteral(R"(</p\s*>)"), RE::CaseInsensitiveOption);
  static const RE tag(QStringLiteral("<[^>]+>"));
  static const RE blanks(QStringLiteral("[ \\t]{2,}"));
  static const RE looseBreak(QStringLiteral(" ?\\n ?"));
  static const RE manyBreaks(QStringLiteral("\\n{3,}"));
  QString text = html;
  text.replace(lineBreak, QStringLiteral("\n"));
  text.replace(paragraphEnd, QStringLiteral("\n\n"));
  text.replace(tag, QString());
  text = decodeEntities(text);
  text.replace(blanks, QStringLiteral(" "));
  text.replace(looseBreak, QStringLiteral("\n"));
  text.replace(manyBreaks, QStringLiteral("\n\n"));
  return text.trimmed();
}

std::optional<QString> languageLabel(const std::optional<QString>& raw) {
  if (!raw || raw->trimmed().isEmpty()) return std::nullopt;
  const QString text = raw->trimmed();
  static const QRegularExpression separators(QStringLiteral("[,;]"));
  // Only the first piece is looked up, while the fallback below returns the whole trimmed text.
  const QString code = text.split(separators).value(0).trimmed().toLower();
  for (const catalog::LibraryLanguage language : catalog::allLanguages()) {
    if (catalog::languageCode(language) == code) return catalog::languageDisplayLabel(language);
    for (const QString& term : catalog::archiveLanguageTerms(language)) {
      if (term.toLower() == code) return catalog::languageDisplayLabel(language);
    }
  }
  // Text of up to three characters is taken for a code and upper-cased: "xx" becomes "XX", while a
  // longer unknown name keeps its spelling.
  return text.size() > 3 ? text : text.toUpper();
}

// The remainder at each step keeps h below 2^31, so the multiplication cannot overflow 64 bits.
// The result lies between 0 and 999: "ab" gives 97 * 31 + 98 = 3105 and so 105, and an empty text
// gives 0.
int stableSeed(const QString& text) {
  qint64 h = 0;
  for (const QChar c : text) h = (h * 31 + c.unicode()) % (qint64{1} << 31);
  return static_cast<int>(h % 1000);
}

}  // namespace vn::store
