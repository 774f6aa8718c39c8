// TranscriptNudge: the offset the reader's align mode is building, and the
// whole-word steps taken to reach it, so that stepping back undoes a step
// exactly whatever the spacing of the words.
#pragma once

#include "shared/core/audio/transcript_offset/transcript_offset_origin.h"

#include <QtGlobal>

#include <vector>

namespace vn::transcriptoffset {

struct TranscriptNudge {
  qint64 offsetMs = 0;
  // The offset change of each step, oldest first: forward steps are
  // negative changes, backward steps positive ones.
  std::vector<qint64> steps;

  bool operator==(const TranscriptNudge&) const = default;

  // `count` whole-word steps at playback position `positionMs` (forward
  // when positive); a step against the last recorded one undoes it.
  TranscriptNudge step(const Words& words, qint64 positionMs, int count) const;
  // The word stamped `wordMs` becomes the word spoken now; no steps.
  static TranscriptNudge pick(qint64 positionMs, qint64 wordMs);
};

}  // namespace vn::transcriptoffset
