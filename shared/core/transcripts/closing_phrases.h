// Closing phrases: the polite endings ("thank you", "bye"...) a recogniser
// invents at the end of a recording, removed from the end of a chapter only
// where they are unsure and follow a finished sentence.
#pragma once

#include "shared/core/transcripts/transcript_word.h"

#include <QtGlobal>

#include <functional>

namespace vn::transcripts {

inline constexpr int kMaxPhraseWords = 4;
inline constexpr double kClosingPhraseMaxConfidence = 0.75;

// Removes closing phrases from the end of `words`, one after another, each
// only when `mayDrop` of its first word's start allows it; trailing sound
// captions are passed over and kept. Answers how many words went.
int dropClosingPhrases(TranscriptWords& words, const std::function<bool(qint64 startMs)>& mayDrop);

}  // namespace vn::transcripts
