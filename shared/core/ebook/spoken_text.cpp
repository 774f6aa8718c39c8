// Printed words to spoken words (abbreviations, contractions, numbers below
// ten thousand) and timed spoken words back to printed ones.
#include "shared/core/ebook/spoken_text.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>

namespace vn::ebook {

namespace {

// Turns printed text into spoken words by matching one pattern, rewriting each match and giving
// every resulting word the range of its match. The way back groups neighbouring timed words that
// share a block and range, then runs the same tokenizer over the printed slice to check the group.
// A change to the pattern, the word table or the number words therefore affects both directions,
// and words timed under the old rules may no longer merge.
const QRegularExpression& printedWordRe() {
  // Digits are spelled out: \d would also take other scripts' digits.
  static const QRegularExpression re(QStringLiteral("[A-Za-z]+(?:['\u2019][A-Za-z]+)?\\.?|[0-9]+(?:,[0-9]{3})*"));
  return re;
}

// Keys are compared after lower-casing and folding the curly apostrophe, so they must be
// lower-case with a straight one. Abbreviations keep their full stop: "Dr." becomes "doctor",
// while "Dr" without it stays "dr".
const QHash<QString, QString>& specialWords() {
  static const QHash<QString, QString> words{
      {QStringLiteral("mr."), QStringLiteral("mister")},    {QStringLiteral("mrs."), QStringLiteral("missus")},
      {QStringLiteral("dr."), QStringLiteral("doctor")},    {QStringLiteral("can't"), QStringLiteral("can not")},
      {QStringLiteral("cannot"), QStringLiteral("can not")}, {QStringLiteral("won't"), QStringLiteral("will not")},
      {QStringLiteral("don't"), QStringLiteral("do not")},  {QStringLiteral("didn't"), QStringLiteral("did not")},
      {QStringLiteral("isn't"), QStringLiteral("is not")},  {QStringLiteral("it's"), QStringLiteral("it is")},
      {QStringLiteral("i'm"), QStringLiteral("i am")},
  };
  return words;
}

constexpr std::array kUnits{"zero",    "one",     "two",       "three",    "four",     "five",    "six",
                            "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen",
                            "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen"};
// The first two entries only fill the index, because numbers below 20 are taken from kUnits before
// this table is read.
constexpr std::array kTens{"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// English words of 0 <= n < 10,000, without "and" or hyphens.
QString numberWords(int n) {
  if (n < 20) return QString::fromLatin1(kUnits[static_cast<size_t>(n)]);
  if (n < 100) {
    QString out = QString::fromLatin1(kTens[static_cast<size_t>(n / 10)]);
    if (n % 10 != 0) out += QLatin1Char(' ') + QString::fromLatin1(kUnits[static_cast<size_t>(n % 10)]);
    return out;
  }
  // Splits off the highest unit and recurses on both parts. 7305 gives 7305 / 1000 = 7, "seven
  // thousand", then 305 gives "three hundred" and "five". Below 10,000 the quotient is 1 to 9, so
  // it is a single word.
  const bool thousands = n >= 1000;
  const int unit = thousands ? 1000 : 100;
  QString out = numberWords(n / unit) + (thousands ? QStringLiteral(" thousand") : QStringLiteral(" hundred"));
  if (n % unit != 0) out += QLatin1Char(' ') + numberWords(n % unit);
  return out;
}

// The spoken form of one printed match: possibly several words, space-separated.
QString spokenForm(const QString& printed) {
  QString word = printed.toLower();
  word.replace(QChar(0x2019), QLatin1Char('\''));
  // The lookup comes before the full stop is removed, since "mr." and its like are stored with it.
  if (const auto special = specialWords().constFind(word); special != specialWords().constEnd()) {
    word = *special;
  } else {
    word.remove(QLatin1Char('.'));
  }
  // Commas are removed from a copy, so a number that is not spelled out keeps its printed form:
  // "1,984" becomes words, but "12,000" is returned with its comma. Digits too large for an int
  // fail the conversion and are returned the same way.
  QString digits = word;
  digits.remove(QLatin1Char(','));
  bool isNumber = false;
  const int value = digits.toInt(&isNumber);
  if (isNumber && value >= 0 && value < 10000) return numberWords(value);
  return word;
}

QString spokenWordsOf(const QString& text) {
  QStringList words;
  for (const SpokenTextToken& token : ebookSpokenTokens(text)) words.append(token.word);
  return words.join(QLatin1Char(' '));
}

bool sameGroup(const EbookWordMap& a, const EbookWordMap& b) {
  return a.block == b.block && a.displayStart == b.displayStart && a.displayEnd == b.displayEnd;
}

// The merged map of one group, or none when the group does not time its
// printed word completely and in order.
std::optional<EbookWordMap> mergeGroup(const EbookDocument& document, const EbookWordMap* first, const EbookWordMap* last) {
  if (first->block < 0 || first->block >= static_cast<std::int64_t>(document.blocks.size())) return std::nullopt;
  const QString text = document.blocks[static_cast<size_t>(first->block)].text.value_or(QString());
  // Also rejects every range in a block without text, which reads as empty. The reversed case must
  // not reach mid(), which takes a length of -1 as "up to the end".
  if (first->displayStart < 0 || first->displayEnd > text.size() || first->displayEnd <= first->displayStart) {
    return std::nullopt;
  }
  const QString display = text.mid(first->displayStart, first->displayEnd - first->displayStart);
  QStringList groupWords;
  double confidence = first->confidence;
  for (const EbookWordMap* word = first; word != last; ++word) {
    if (word->startMs >= word->endMs) return std::nullopt;
    // Touching words pass: after a word ending at 200 ms, a start at 200 is accepted and one at
    // 199 drops the whole group.
    if (word != first && word->startMs < (word - 1)->endMs) return std::nullopt;
    groupWords.append(word->word);
    confidence = std::min(confidence, word->confidence);
  }
  // The printed slice is tokenized again and must give exactly the group's words. For "can't" the
  // group has to be "can", "not"; a lone "can" yields no merged word.
  if (groupWords.join(QLatin1Char(' ')) != spokenWordsOf(display)) return std::nullopt;
  // Block, range, start and the estimated flag come from the first word.
  EbookWordMap merged = *first;
  merged.word = display;
  merged.endMs = (last - 1)->endMs;
  merged.confidence = confidence;
  return merged;
}

}  // namespace

// A match that expands to several words repeats its range: "can't" at offset 0 gives "can" and
// "not", both with [0, 5). Characters outside the pattern only separate matches, so "3.14" gives
// "three" and "fourteen".
std::vector<SpokenTextToken> ebookSpokenTokens(const QString& text) {
  std::vector<SpokenTextToken> tokens;
  auto matches = printedWordRe().globalMatch(text);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    const QString spoken = spokenForm(match.captured(0));
    for (const QString& part : spoken.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      tokens.push_back({part, match.capturedStart(0), match.capturedEnd(0)});
    }
  }
  return tokens;
}

std::vector<EbookWordMap> mergeEbookDisplayWords(const EbookDocument& document, const std::vector<EbookWordMap>& words) {
  std::vector<EbookWordMap> merged;
  const EbookWordMap* const end = words.data() + words.size();
  for (const EbookWordMap* first = words.data(); first != end;) {
    const EbookWordMap* last = first + 1;
    while (last != end && sameGroup(*first, *last)) ++last;
    // A refused group is left out without affecting its neighbours, so the result can be shorter
    // than the number of printed words.
    if (auto word = mergeGroup(document, first, last)) merged.push_back(std::move(*word));
    first = last;
  }
  return merged;
}

}  // namespace vn::ebook
