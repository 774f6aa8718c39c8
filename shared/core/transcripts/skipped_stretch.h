// Skipped stretches: a long part of a window where the recogniser returned
// almost nothing although sound was there, to be redone; and the loudness
// scan that tells sound from silence.
#pragma once

#include "shared/core/transcripts/transcript_range.h"
#include "shared/core/transcripts/transcript_word.h"

#include <optional>
#include <span>
#include <utility>

namespace vn::transcripts {

inline constexpr int kSamplesPerSecond = 16'000;
inline constexpr int kSamplesPerMs = 16;
// 10^-4.5: -45 dB below full scale.
inline constexpr double kSilentMeanSquare = 3.1622776601683795e-5;
inline constexpr qint64 kMinSkippedStretchMs = 15'000;
inline constexpr double kMinWordsPerSecond = 0.5;
// A speech word counts as lasting at most this long when gaps are sought.
inline constexpr qint64 kMaxWordSpanMs = 3'000;

// The stretch of the window [startMs, endMs) to skip for a redo, or none.
// `samples` are the window's 16 kHz samples from its start; `words` its
// cleaned words; `redo` whether the window belongs to a redo pass.
std::optional<TranscriptRange> skippedStretch(std::span<const float> samples, bool redo, qint64 endMs, qint64 startMs,
                                              const TranscriptWords& words);
// A word's end for gap finding: music notes keep theirs, other words end at
// most 3 s after they start.
qint64 skippedStretchWordEndMs(const TranscriptWord& word);
// (one-second blocks, loud blocks) over the sample indexes [from, to).
std::pair<int, int> soundSeconds(std::span<const float> samples, qint64 from, qint64 to);
// Fewer than a third of the blocks are loud.
bool isSilent(std::span<const float> samples, qint64 from, qint64 to);

}  // namespace vn::transcripts
