// normalizeChunkWords: one window's raw word records, as the recogniser gave
// them in chapter time, turned into transcript words: control tokens gone,
// times whole and sane, words outside the window or past the chapter's end
// dropped, the rest sorted.
#pragma once

#include "shared/core/transcripts/transcript_word.h"

#include <QString>

#include <optional>

namespace vn::transcripts {

struct NormalizedChunkWords {
  TranscriptWords words;  // {"w", "s", "e", "c"}, sorted by s, e, then text
  int ignored = 0;        // raw words dropped

  bool operator==(const NormalizedChunkWords&) const = default;
};

// A zero-length word is given this length.
inline constexpr qint64 kMinWordMs = 40;
// A word may run this far past the chapter's end before it counts as past it.
inline constexpr qint64 kTailToleranceMs = 100;

// `startMs`/`endMs` bound the window; `limitMs` is the chapter's end;
// `clampTail` cuts a word running more than 100 ms past it back to it
// instead of dropping the word.
NormalizedChunkWords normalizeChunkWords(const TranscriptWords& rawWords, qint64 limitMs, bool clampTail,
                                         qint64 endMs, qint64 startMs);

// A number, or a text read as one, rounded to the nearest integer (halves
// away from zero); none when missing, unreadable or not finite.
std::optional<qint64> finiteInt(const TranscriptWord* value);
// A confidence in [0, 1] to three decimals; 1.0 when missing or unreadable.
double safeConfidence(const TranscriptWord* value);

}  // namespace vn::transcripts
