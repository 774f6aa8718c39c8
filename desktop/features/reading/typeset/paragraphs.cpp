// Paragraph breaks from pauses, and the typographic forms of words.
#include "desktop/features/reading/typeset/paragraphs.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace vn::reader {

using std::chrono::milliseconds;

namespace {

// Compiled on first use and kept for the life of the process.
const QRegularExpression& openers() {
  static const QRegularExpression p(QStringLiteral("^[\"'“‘«(\\[]+"));
  return p;
}
const QRegularExpression& sentenceEnd() {
  // Allows closing quotes and brackets after the marks, so a sentence that ends inside a quotation
  // is recognised.
  static const QRegularExpression p(QStringLiteral("(?:[.!?…]|\\.\\.\\.)+[\"'”’»)\\]]*$"));
  return p;
}
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;
const QRegularExpression& letter() {
  static const QRegularExpression p(QStringLiteral("[\\p{L}\\p{N}]"), kUnicode);
  return p;
}
const QRegularExpression& lowerStart() {
  static const QRegularExpression p(QStringLiteral("^\\p{Ll}"), kUnicode);
  return p;
}
const QRegularExpression& brokenEnd() {
  // The letter before the hyphen is required, so a lone dash or "3-" is not taken for a split
  // word.
  static const QRegularExpression p(QStringLiteral("\\p{L}-$"), kUnicode);
  return p;
}
const QRegularExpression& capitalised() {
  static const QRegularExpression p(QStringLiteral("^[\"'“‘«(\\[]*\\p{Lu}"), kUnicode);
  return p;
}
const QRegularExpression& clauseMark() {
  static const QRegularExpression p(QStringLiteral("[,;:]$"));
  return p;
}

// Compared with lower-cased text whose final stop has been removed, so entries must be lower case
// and without stops.
constexpr std::array<const char*, 15> kTitleAbbreviations{"mr", "mrs", "ms",  "dr",   "st",  "jr", "sr", "prof",
                                                          "rev", "gen", "col", "capt", "lt", "mt", "vs"};
constexpr std::array<const char*, 7> kElisions{"tis", "twas", "em", "cause", "til", "n", "round"};

template <size_t N>
bool isOneOf(const QString& text, const std::array<const char*, N>& list) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return text == QLatin1String(e); });
}

// What a letter takes to say, and the floor of any spoken word.
constexpr milliseconds kSpokenFloor{100};
constexpr milliseconds kSpokenPerLetter{90};

}  // namespace

bool endsSentence(const QString& text) {
  const QString t = text.trimmed();
  const QRegularExpressionMatch m = sentenceEnd().match(t);
  if (!m.hasMatch()) return false;
  // Only a full stop can belong to an abbreviation. The match starts at the first end mark, so the
  // text before it, stripped of opening quotes, is the bare word: "(Dr." is looked up as "dr".
  if (t.at(m.capturedStart()) == QLatin1Char('.')) {
    QString before = t.left(m.capturedStart());
    before.remove(openers());
    if (isOneOf(before.toLower(), kTitleAbbreviations)) return false;
  }
  return true;
}

// Counts silence that the timing has folded into the word itself. "cat" is allowed 100 + 3 × 90 =
// 370 ms; if it lasts 900 ms and the next word starts 200 ms later, the pause is 200 + 530 = 730
// ms. Overlapping words give a gap of 0.
milliseconds pauseAfter(const ebook::WordTiming& word, const ebook::WordTiming& next) {
  if (!word.hasValidTiming()) return milliseconds(0);
  const milliseconds gap = std::max(next.start - word.end, milliseconds(0));
  qsizetype letters = 0;
  // Letters and digits count; punctuation adds no speaking time.
  for (auto it = letter().globalMatch(word.word); it.hasNext(); it.next()) ++letters;
  const milliseconds spoken = kSpokenFloor + kSpokenPerLetter * letters;
  const milliseconds excess = std::max((word.end - word.start) - spoken, milliseconds(0));
  return gap + excess;
}

// Compares each word with the last one written, not the last one read, so chains join too: "un-",
// "re-", "lated" becomes "unrelated". A capital after the hyphen, as in "Mary-" "Ann", keeps the
// words apart.
Words joinBrokenWords(const Words& words) {
  Words out;
  out.reserve(words.size());
  for (const ebook::WordTiming& w : words) {
    if (!out.empty()) {
      const QString last = out.back().word.trimmed();
      const QString here = w.word.trimmed();
      if (brokenEnd().match(last).hasMatch() && lowerStart().match(here).hasMatch()) {
        // The copy keeps the first part's start time; only the text, end and confidence change.
        ebook::WordTiming joined = out.back();
        joined.word = last.chopped(1) + here;
        joined.end = w.end;
        joined.confidence = std::min(out.back().confidence, w.confidence);
        out.back() = std::move(joined);
        continue;
      }
    }
    out.push_back(w);
  }
  return out;
}

// Blank words go first so that none can stand between the halves of a split word. Joining comes
// before the scan because the starts must index the joined list.
ParagraphSplit buildParagraphs(const Words& words) {
  Words kept;
  kept.reserve(words.size());
  for (const ebook::WordTiming& w : words)
    if (!w.word.trimmed().isEmpty()) kept.push_back(w);
  ParagraphSplit split{joinBrokenWords(kept), {}};
  const Words& all = split.words;
  if (all.empty()) return split;
  split.starts.push_back(0);
  int count = 0;
  bool sentenceSeen = false;
  // Stops before the last word, which has no following word to measure a pause against or to open
  // a paragraph with.
  for (size_t k = 0; k + 1 < all.size(); ++k) {
    ++count;
    const milliseconds pause = pauseAfter(all[k], all[k + 1]);
    bool breaks = false;
    // After a sentence end, 1000 ms breaks at any length, 450 ms is enough from 150 words, and
    // from 250 words no pause is needed. A paragraph can still run past 250 until a sentence ends.
    if (endsSentence(all[k].word)) {
      sentenceSeen = true;
      breaks = pause >= kSentencePauseBreak || (count >= kLongParagraphWords && pause >= kLongParagraphPauseBreak) ||
               count >= kLongestParagraphWords;
    } else {
      // Separates a spoken heading that has no end mark: "Chapter One", a 700 ms pause, then "It"
      // starts a paragraph at word 2. The rule applies to the first 12 words and stops for good at
      // the first sentence end.
      breaks = !sentenceSeen && k <= size_t(kOpeningLineLastWord) && pause >= kOpeningLinePause &&
               !clauseMark().match(all[k].word.trimmed()).hasMatch() &&
               capitalised().match(all[k + 1].word.trimmed()).hasMatch();
    }
    if (breaks) {
      split.starts.push_back(int(k + 1));
      count = 0;
    }
  }
  return split;
}

namespace {

const QChar kEmDash(0x2014);
const QChar kEllipsis(0x2026);
const QChar kOpenDouble(0x201C);
const QChar kCloseDouble(0x201D);
const QChar kOpenSingle(0x2018);
const QChar kCloseSingle(0x2019);

bool isAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

// Returns exactly one text per input, so the results stay aligned with the word timings by index.
QStringList typographicWords(const QStringList& texts) {
  QStringList out;
  out.reserve(texts.size());
  bool doubleOpen = false;
  for (const QString& text : texts) {
    QString t = text;
    // The longest run goes first; otherwise "---" would become a dash followed by a stray hyphen.
    t.replace(QStringLiteral("---"), QString(kEmDash));
    t.replace(QStringLiteral("--"), QString(kEmDash));
    t.replace(QStringLiteral("..."), QString(kEllipsis));
    t.replace(QStringLiteral(". . ."), QString(kEllipsis));
    QString result;
    result.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
      const QChar c = t.at(i);
      const bool opening = i == 0 || t.at(i - 1) == kEmDash || t.at(i - 1) == u'(';
      const bool last = i == t.size() - 1;
      if (c == u'"') {
        if (opening && !last) {
          result += kOpenDouble;
          doubleOpen = true;
        } else if (opening) {
          // A quote with nothing after it shows no direction of its own, so the carried state
          // decides: it closes an open quotation and otherwise opens one.
          result += doubleOpen ? kCloseDouble : kOpenDouble;
          doubleOpen = !doubleOpen;
        } else {
          result += kCloseDouble;
          doubleOpen = false;
        }
      } else if (c == u'\'') {
        // The test for the last character must come before the look at the next one. "'hello" gets
        // an opening quote, while "'tis" and "'90s" get an apostrophe.
        if (opening && !last && isAsciiLetter(t.at(i + 1))) {
          result += isOneOf(t.mid(i + 1).toLower(), kElisions) ? kCloseSingle : kOpenSingle;
        } else {
          result += kCloseSingle;
        }
      } else {
        result += c;
      }
    }
    out.push_back(result);
  }
  return out;
}

}  // namespace vn::reader
