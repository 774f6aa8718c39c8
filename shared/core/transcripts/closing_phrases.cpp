// Finding and dropping closing phrases.
#include "shared/core/transcripts/closing_phrases.h"

#include "shared/core/transcripts/sound_captions.h"
#include "shared/core/transcripts/word_values.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace vn::transcripts {

namespace {

// Entries must have the form phraseKey builds: lower case, one space between words, no
// punctuation. The longest has four words, which is kMaxPhraseWords; with one word per record, a
// longer entry would match only if that limit grew too.
const QStringList& closingPhrases() {
  static const QStringList phrases{QStringLiteral("thank you"), QStringLiteral("thanks for watching"),
                                   QStringLiteral("thank you for watching"), QStringLiteral("thank you for listening"),
                                   QStringLiteral("bye")};
  return phrases;
}

// A sentence mark counts even with closing quotes or brackets after it, so `done.")` ends a
// sentence while `3.5` does not.
bool endsSentence(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("[.!?\\x{2026}\\x{3002}\\x{FF01}\\x{FF1F}]"
                                                         "[\"'\\x{201D}\\x{2019}\\x{00BB})\\]]*$"));
  return pattern.match(text.trimmed()).hasMatch();
}

// Turns [from, to) into the form of the phrase list: "Thank", "you!" gives "thank you".
// Punctuation inside a word becomes a space, so "good-bye" gives "good bye" and does not match
// "bye".
QString phraseKey(const TranscriptWords& words, std::size_t from, std::size_t to) {
  static const QRegularExpression notLetterOrDigit(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
  QStringList texts;
  for (std::size_t i = from; i < to; ++i) texts.append(wordText(words[i]));
  return texts.join(QLatin1Char(' ')).toLower().replace(notLetterOrDigit, QStringLiteral(" ")).trimmed();
}

bool isCaption(const TranscriptWord& word) { return isSoundCaption(wordText(word)); }

// The mean of the words' numeric "c" is below the limit; a word without one
// keeps the phrase.
bool unsure(const TranscriptWords& words, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) {
    const auto it = words[i].is_object() ? words[i].find("c") : words[i].end();
    if (!words[i].is_object() || it == words[i].end() || !it->is_number()) return false;
    sum += it->get<double>();
  }
  // The limit itself is not unsure: 0.5 and 1.0 average 0.75 and the phrase stays, 0.5 and 0.9
  // average 0.7 and it may go. The range must hold at least one word, or this divides by zero.
  return sum / double(to - from) < kClosingPhraseMaxConfidence;
}

// [from, to) of the closing phrase at the end, or none.
std::optional<std::pair<std::size_t, std::size_t>> closingPhraseAtEnd(const TranscriptWords& words) {
  std::size_t end = words.size();
  while (end > 0 && isCaption(words[end - 1])) --end;
  // Tries the last word, then the last two, and so on. The first match decides, which works
  // because no listed phrase is the ending of another; adding "for watching" would hide "thank you
  // for watching", since the word before it, "you", ends no sentence.
  for (std::size_t n = 1; n <= std::size_t(kMaxPhraseWords) && n <= end; ++n) {
    const std::size_t from = end - n;
    for (std::size_t i = from; i < end; ++i) {
      // A caption inside the range would be inside every longer range too, so the search can stop.
      if (isCaption(words[i])) return std::nullopt;
    }
    if (!closingPhrases().contains(phraseKey(words, from, end))) continue;
    if (from > 0 && !isCaption(words[from - 1]) && !endsSentence(wordText(words[from - 1]))) return std::nullopt;
    if (!unsure(words, from, end)) return std::nullopt;
    return std::make_pair(from, end);
  }
  return std::nullopt;
}

}  // namespace

// Each pass looks at the new end of the list, so "The end. Thank you. Bye." can lose "Bye." first
// and "Thank you." next, which answers 3. The first phrase that `mayDrop` refuses ends the work,
// even if an earlier one would be allowed. Each pass erases at least one word, so the loop ends.
int dropClosingPhrases(TranscriptWords& words, const std::function<bool(qint64 startMs)>& mayDrop) {
  int dropped = 0;
  while (const auto phrase = closingPhraseAtEnd(words)) {
    if (!mayDrop(wordMs(words[phrase->first], "s"))) break;
    words.erase(words.begin() + std::ptrdiff_t(phrase->first), words.begin() + std::ptrdiff_t(phrase->second));
    dropped += int(phrase->second - phrase->first);
  }
  return dropped;
}

}  // namespace vn::transcripts
