// Nudge steps and picks.
#include "shared/core/audio/transcript_offset/transcript_nudge.h"

#include "shared/core/audio/transcript_offset/transcript_time.h"

#include <cstdlib>

namespace vn::transcriptoffset {

TranscriptNudge TranscriptNudge::step(const Words& words, qint64 positionMs, int count) const {
  if (count == 0 || words.empty()) return *this;
  const bool forward = count > 0;
  // Forward steps are recorded as negative changes, so a positive last entry is a backward step
  // that a forward one undoes. With steps {-300, -450} and offset -750, one step back gives offset
  // -300 and steps {-300}.
  if (!steps.empty() && (forward ? steps.back() > 0 : steps.back() < 0)) {
    TranscriptNudge undone{offsetMs - steps.back(), steps};
    undone.steps.pop_back();
    if (std::abs(count) == 1) return undone;
    // The rest of the count goes on from the undone state: 3 forward after one backward step is
    // one undo and two new steps.
    return undone.step(words, positionMs, forward ? count - 1 : count + 1);
  }
  TranscriptNudge next = *this;
  for (int k = 0; k < std::abs(count); ++k) {
    const qint64 moved = *transcriptNudgeStepMs(next.offsetMs, positionMs, forward ? 1 : -1, words);
    // No movement means no further step is possible. Stopping here also keeps zeros out of steps,
    // whose signs tell the direction.
    if (moved == next.offsetMs) break;
    next.steps.push_back(moved - next.offsetMs);
    next.offsetMs = moved;
  }
  return next;
}

TranscriptNudge TranscriptNudge::pick(qint64 positionMs, qint64 wordMs) {
  // Picking a word at 12400 while playback is at 12000 gives -400, the same sign as a forward
  // step.
  return {clampTranscriptOffsetMs(positionMs - wordMs), {}};
}

}  // namespace vn::transcriptoffset
