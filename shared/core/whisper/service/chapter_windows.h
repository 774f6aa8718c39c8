// The windows of a chapter: the 30-second plan of a chapter of known length,
// the cursor that streams a chapter whose length is not known, and the rules
// that merge a window's words into the chapter's word list.
#pragma once

#include "shared/core/transcripts/transcript_range.h"
#include "shared/core/transcripts/transcript_word.h"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace vn::transcripts {
struct TranscriptCoverage;
}

namespace vn::whisper {

inline constexpr qint64 kWindowMs = 30000;
// The total a streamed chapter is written with until its end is found.
inline constexpr qint64 kProvisionalTotalMs = 31'536'000'000;

// [startMs, startMs + durationMs) in chapter milliseconds.
struct AudioChunkWindow {
  qint64 startMs = 0;
  qint64 durationMs = 0;

  qint64 endMs() const { return startMs + durationMs; }
  bool operator==(const AudioChunkWindow&) const = default;
};

// The boundaries 0, min(D, 30000), ... up to D; window k lies between
// boundary k and k + 1. Empty for D < 1.
std::vector<qint64> windowBoundaries(qint64 durationMs);

// The windows of a chapter whose length is not known: 30 s each until a
// shorter one ends the stream.
class StreamingAudioChunkCursor {
 public:
  static constexpr qint64 kChunkMs = kWindowMs;

  AudioChunkWindow next() const { return {positionMs_, kChunkMs}; }
  // Advances by the decoded length; true when the stream has ended. Throws
  // std::invalid_argument ("actualDurationMs": "must be within the requested
  // chunk window") outside 0..30000 and std::logic_error ("Cannot advance a
  // completed audio stream") once ended.
  bool accept(qint64 actualDurationMs);

  qint64 positionMs() const { return positionMs_; }
  std::optional<qint64> totalMs() const { return totalMs_; }

 private:
  qint64 positionMs_ = 0;
  std::optional<qint64> totalMs_;
};

// How far back, and how close, a new word must be to an earlier one to be a
// repeat of it.
inline constexpr int kDedupLookback = 12;
inline constexpr qint64 kDedupStartMs = 100;
inline constexpr qint64 kDedupEndMs = 250;

// Appends each new word unless one of the last 12 words of the list has the
// same trimmed, lower-cased text with a start within 100 ms and an end within
// 250 ms of its own; then sorts by start, then end.
void appendDeduplicatedWords(transcripts::TranscriptWords& words, const transcripts::TranscriptWords& newWords);
// Words that run into a redo window starting at `windowStartMs` end at the
// first new word's start (or the window start without new words).
void trimIntoRedo(transcripts::TranscriptWords& words, qint64 windowStartMs,
                  const transcripts::TranscriptWords& newWords);
// Words that straddle `pointMs` end there; true when any changed.
bool trimAcross(transcripts::TranscriptWords& words, qint64 pointMs);
// The parts of [startMs, endMs) outside the merged completed ranges.
transcripts::TranscriptRanges uncovered(const transcripts::TranscriptCoverage& coverage, qint64 startMs,
                                        qint64 endMs);

}  // namespace vn::whisper
