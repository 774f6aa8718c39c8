// A chapter's recognised words turned into paragraphs from the narrator's
// pauses, and their texts into the typographic forms that are drawn (curly
// quotes and apostrophes, dashes, ellipses). Pure functions: no state is kept
// between calls and no input makes them fail.
#pragma once

#include "shared/core/ebook/word_timing.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

namespace vn::reader {

using Words = std::vector<ebook::WordTiming>;

struct ParagraphSplit {
  Words words;             // blank words dropped, line-end hyphenations joined
  std::vector<int> starts;  // ascending indexes into `words`; empty without words
  bool operator==(const ParagraphSplit&) const = default;
};

// Pauses this long after a sentence end always break a paragraph.
inline constexpr std::chrono::milliseconds kSentencePauseBreak{1000};
inline constexpr std::chrono::milliseconds kLongParagraphPauseBreak{450};
inline constexpr int kLongParagraphWords = 150;
inline constexpr int kLongestParagraphWords = 250;
// The opening-line rule: a heading spoken before the chapter's first sentence.
inline constexpr std::chrono::milliseconds kOpeningLinePause{700};
inline constexpr int kOpeningLineLastWord = 11;

ParagraphSplit buildParagraphs(const Words& words);
// "re-" + "markable" gives "remarkable", spanning both with the lower confidence.
Words joinBrokenWords(const Words& words);
// The silence after `word`: the gap to `next` plus the time `word` lasts
// beyond what its letters take to say; 0 when `word` has no valid timing.
std::chrono::milliseconds pauseAfter(const ebook::WordTiming& word, const ebook::WordTiming& next);
// True when the word ends a sentence (title abbreviations such as "Mr." do not).
bool endsSentence(const QString& text);
// One display text per input text; an open double quote carries from one
// text to the next within the call.
QStringList typographicWords(const QStringList& texts);

}  // namespace vn::reader
