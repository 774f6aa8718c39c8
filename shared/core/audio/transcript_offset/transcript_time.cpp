// Transcript time, seek positions and nudge step sizes.
#include "shared/core/audio/transcript_offset/transcript_time.h"

#include <algorithm>
#include <cmath>

namespace vn::transcriptoffset {

namespace {

// Half away from zero.
qint64 roundMs(double ms) { return static_cast<qint64>(std::llround(ms)); }

qint64 startOf(const Words& words, int i) { return static_cast<qint64>(words[static_cast<size_t>(i)].start.count()); }

// How far one step at transcript time `a` moves, forward or back.
qint64 stepSizeAt(const Words& words, qint64 a, bool forward) {
  const qint64 first = startOf(words, 0);
  // Before the first word a forward step lands exactly on that word's start unless the cap
  // shortens it; a backward step has no boundary to aim for and takes the full length.
  if (a < first) return forward ? std::min(first - a, kLongestStepMs) : kLongestStepMs;
  // The caller has already returned on an empty list, so an index is present here.
  const int i = *transcriptWordIndexAt(words, a);
  const qint64 s = startOf(words, i);
  const int count = static_cast<int>(words.size());
  if (forward) {
    // Words sharing a start are skipped, since a distance of 0 would end the nudge early. With
    // starts 1000, 1000, 1400 and a = 1100, the step is 400.
    for (int j = i + 1; j < count; ++j) {
      if (startOf(words, j) > s) return std::min(startOf(words, j) - s, kLongestStepMs);
    }
    return 0;
  }
  for (int j = i - 1; j >= 0; --j) {
    if (startOf(words, j) < s) return std::min(s - startOf(words, j), kLongestStepMs);
  }
  // No earlier start is left, so the step ends 1 ms before the first word: first = 500 and a = 700
  // give 201, landing on 499.
  return std::min(a - first + 1, kLongestStepMs);
}

}  // namespace

qint64 clampTranscriptOffsetMs(qint64 offsetMs) { return std::clamp(offsetMs, -kMaxOffsetMs, kMaxOffsetMs); }

qint64 transcriptOffsetToSave(qint64 offsetMs) {
  return (offsetMs >= kSmallestSavedOffsetMs || offsetMs <= -kSmallestSavedOffsetMs) ? offsetMs : 0;
}

qint64 transcriptAlignedMs(qint64 offsetMs, qint64 positionMs, std::optional<qint64> chapterMs) {
  const double p = static_cast<double>(positionMs);
  const double o = static_cast<double>(offsetMs);
  double t = p - o;
  const bool haveChapter = chapterMs && *chapterMs >= 1;
  // The ramp meets the plain shift where it begins. For a chapter of 100000 and an offset of 2000
  // it starts at 96000, where both formulas give 94000, and reaches 100000 at the end.
  if (haveChapter && offsetMs >= 1 && positionMs >= *chapterMs - 2 * offsetMs) {
    // The late transcript catches up to reach the chapter end with the audio.
    const double length = static_cast<double>(*chapterMs);
    t = positionMs < *chapterMs ? 1.5 * p - 0.5 * length : p;
  } else if (haveChapter && offsetMs < 0 && positionMs < -2 * offsetMs) {
    // The early transcript starts from the chapter start.
    t = 1.5 * p;
  }
  return t >= 0 ? roundMs(t) : 0;
}

qint64 seekMsForWord(qint64 wordMs, qint64 offsetMs, std::optional<qint64> chapterMs) {
  const double w = static_cast<double>(wordMs);
  double q = w + static_cast<double>(offsetMs);
  const bool haveChapter = chapterMs && *chapterMs >= 1;
  // The ramp of transcriptAlignedMs begins at chapter - 2 * offset in playback time, which is
  // chapter - 3 * offset in transcript time. With 100000 and 2000, word 94000 maps back to 96000.
  if (haveChapter && offsetMs >= 1 && wordMs > *chapterMs - 3 * offsetMs) {
    q = wordMs < *chapterMs ? (w + 0.5 * static_cast<double>(*chapterMs)) / 1.5 : w;
  } else if (haveChapter && offsetMs < 0 && wordMs < -3 * offsetMs) {
    q = w / 1.5;
  }
  return holdInChapter(roundMs(q), chapterMs);
}

qint64 holdInChapter(qint64 ms, std::optional<qint64> chapterMs) {
  if (ms < 0) return 0;
  if (!chapterMs || *chapterMs <= 0) return ms;
  const qint64 last = *chapterMs < 2 ? 0 : *chapterMs - 1;
  return std::min(ms, last);
}

std::optional<int> transcriptWordIndexAt(const Words& words, qint64 ms) {
  if (words.empty()) return std::nullopt;
  if (ms < startOf(words, 0)) return 0;
  int lo = 0;
  int hi = static_cast<int>(words.size()) - 1;
  while (lo < hi) {
    // Rounding up keeps the loop moving: with hi = lo + 1, rounding down would give mid = lo and
    // repeat forever.
    const int mid = (lo + hi + 1) / 2;
    if (ms < startOf(words, mid)) {
      hi = mid - 1;
    } else {
      lo = mid;
    }
  }
  return lo;
}

std::optional<qint64> transcriptNudgeStepMs(qint64 offsetMs, qint64 positionMs, int steps, const Words& words) {
  if (words.empty()) return std::nullopt;
  const bool forward = steps > 0;
  qint64 o = offsetMs;
  for (int k = 0; k < std::abs(steps); ++k) {
    // No chapter length is passed, so the edge ramps stay out and a change of d in the offset
    // shifts transcript time by d until it reaches 0.
    const qint64 a = transcriptAlignedMs(o, positionMs);
    const qint64 d = stepSizeAt(words, a, forward);
    // Transcript time is position minus offset, so moving forward lowers the offset.
    const qint64 next = clampTranscriptOffsetMs(forward ? o - d : o + d);
    if (next == o) break;
    o = next;
  }
  return o;
}

}  // namespace vn::transcriptoffset
