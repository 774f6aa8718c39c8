// The content filter's lists and its folding and token rules.
#include "shared/core/catalog/content_filter.h"

#include "shared/core/catalog/ia_values.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <set>

namespace vn::catalog {

namespace {

// Refuses catalogue records by three tests in turn: the exact identifier, then phrases anywhere in
// the title and subject text, then whole words of that text. Title and subject are lowercased and
// stripped of common accents first, so the phrase and word lists need only plain lowercase
// entries. The same switch that turns these tests off also empties the clauses for search queries.
const std::set<QString>& refusedIdentifiers() {
  static const std::set<QString> ids{QStringLiteral("fanny_hill_librivox"), QStringLiteral("fanny_hill_solo_1607_librivox"),
                                     QStringLiteral("kama_sutra_1008_librivox"),
                                     QStringLiteral("erotica_romana_1207_librivox")};
  return ids;
}

const QStringList& refusedPhrases() {
  static const QStringList phrases{QStringLiteral("kama sutra"), QStringLiteral("fanny hill"),
                                   QStringLiteral("memoirs of a woman of pleasure"), QStringLiteral("sex worship"),
                                   QStringLiteral("phallic worship")};
  return phrases;
}

const std::set<QString>& refusedWords() {
  static const std::set<QString> words = [] {
    std::set<QString> out;
    for (const char* w : {"erotica", "erotic", "eroticism", "erotism", "sex", "sexual", "sexuality", "phallic",
                          "pornography", "porn", "pornographic", "bdsm", "fetish", "orgy", "orgies", "xxx",
                          "kamasutra"}) {
      out.insert(QString::fromLatin1(w));
    }
    return out;
  }();
  return words;
}

// Works by position: the letter at index n of `from` becomes the one at index n of `to`, so both
// strings must grow together. Only lowercase accented letters are listed, hence the caller
// lowercases first.
QString folded(QString text) {
  static const QString from = QStringLiteral("àáâãäåāăąèéêëēĕėęěìíîïīĭįòóôõöøōŏőùúûüūŭůűųñńçćčšśÿýžźż");
  static const QString to = QStringLiteral("aaaaaaaaaeeeeeeeeeiiiiiiiooooooooouuuuuuuuunncccssyyzzz");
  for (QChar& c : text) {
    const qsizetype at = from.indexOf(c);
    if (at >= 0) c = to[at];
  }
  return text;
}

QString subjectText(const Json& subject) {
  if (subject.is_null()) return {};
  if (subject.is_array()) {
    QStringList parts;
    for (const Json& element : subject) parts << jsonTextForm(element);
    return parts.join(QLatin1Char(' ')).toLower();
  }
  return jsonTextForm(subject).toLower();
}

}  // namespace

bool isBlockedContent(const QString& identifier, const Json& subject, const QString& title, ContentSafety safety) {
  if (safety.off) return false;
  if (refusedIdentifiers().count(identifier)) return true;
  // The space keeps the title's last word and the subject's first from merging into one token.
  const QString text = folded(title.toLower() + QLatin1Char(' ') + subjectText(subject));
  for (const QString& phrase : refusedPhrases()) {
    if (text.contains(phrase)) return true;
  }
  static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
  // Whole tokens are compared, so "Sussex" passes although it contains "sex", while
  // "sex-education" splits and is refused.
  for (const QString& token : text.split(separators, Qt::SkipEmptyParts)) {
    if (refusedWords().count(token)) return true;
  }
  return false;
}

bool isBlockedIdentifier(const QString& identifier, ContentSafety safety) {
  return !safety.off && refusedIdentifiers().count(identifier) > 0;
}

// The clauses are plain query text; whoever puts them into an address must encode them.
QStringList safetyQueryClauses(ContentSafety safety) {
  if (safety.off) return {};
  return {QStringLiteral("-subject:erotica"), QStringLiteral("-subject:eroticism"), QStringLiteral("-subject:erotic"),
          QStringLiteral("-subject:pornography")};
}

}  // namespace vn::catalog
