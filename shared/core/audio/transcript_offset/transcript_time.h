// Transcript time against playback time under a narration offset
// (transcript time = playback time - offset), with the ramps at a chapter's
// edges that let an offset transcript start and end with the chapter, the
// clamping of offsets, and the size of one whole-word nudge step. All times
// are whole milliseconds; words are one chapter's, sorted by start.
#pragma once

#include "shared/core/audio/transcript_offset/transcript_offset_origin.h"

#include <QtGlobal>

#include <optional>

namespace vn::transcriptoffset {

inline constexpr qint64 kMaxOffsetMs = 15000;
// Offsets smaller than this are not worth keeping when the reader saves one.
inline constexpr qint64 kSmallestSavedOffsetMs = 50;
// One nudge step never moves further than this.
inline constexpr qint64 kLongestStepMs = 1000;

// Into [-kMaxOffsetMs, kMaxOffsetMs].
qint64 clampTranscriptOffsetMs(qint64 offsetMs);
// The offset itself when |offset| >= kSmallestSavedOffsetMs, else 0.
qint64 transcriptOffsetToSave(qint64 offsetMs);

// The transcript time shown at playback position `positionMs`; `chapterMs`
// is the playing chapter's length when known. Never negative.
qint64 transcriptAlignedMs(qint64 offsetMs, qint64 positionMs, std::optional<qint64> chapterMs = std::nullopt);
// The playback position at which the word stamped `wordMs` is shown: the
// inverse of transcriptAlignedMs, kept inside the chapter.
qint64 seekMsForWord(qint64 wordMs, qint64 offsetMs, std::optional<qint64> chapterMs);
// Negative gives 0; with a chapter length of at least 1, at most length - 1.
qint64 holdInChapter(qint64 ms, std::optional<qint64> chapterMs);

// The last word whose start is at or before `ms` (0 before the first word);
// none without words.
std::optional<int> transcriptWordIndexAt(const Words& words, qint64 ms);

// The offset after |steps| whole-word steps (forward when steps > 0) from
// `positionMs`; none without words. Stops early once a step changes nothing.
std::optional<qint64> transcriptNudgeStepMs(qint64 offsetMs, qint64 positionMs, int steps, const Words& words);

}  // namespace vn::transcriptoffset
