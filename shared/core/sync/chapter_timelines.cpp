// Timeline checks and the rebase of a position.
#include "shared/core/sync/chapter_timelines.h"

#include "shared/core/sync/wire_errors.h"

#include <algorithm>
#include <limits>

namespace vn::sync {

// Checks chapter timelines and moves a position from one onto another by chapter index. Validity
// and compatibility are separate questions: rebaseMs runs neither check and rejects just empty or
// unequal-length lists, so its binary search relies on callers passing starts in ascending order.
bool isValidTimeline(const Timeline& timeline) {
  if (timeline.empty() || timeline.front().startMs != 0) return false;
  for (std::size_t i = 0; i < timeline.size(); ++i) {
    if (timeline[i].durationMs < 0) return false;
    if (i == 0) continue;
    // Every start so far is 0 or more: only the top of the range can be passed.
    const TimelineSegment& before = timeline[i - 1];
    if (before.durationMs > std::numeric_limits<qint64>::max() - before.startMs) return false;
    if (timeline[i].startMs != before.startMs + before.durationMs) return false;
  }
  return true;
}

bool timelinesCompatible(const Timeline& a, const Timeline& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The distance in unsigned arithmetic, which cannot overflow.
    const qint64 x = a[i].durationMs;
    const qint64 y = b[i].durationMs;
    // The larger value comes first, so the unsigned difference never wraps: 1000 against 1050
    // gives 50, which still passes.
    const quint64 distance = x > y ? quint64(x) - quint64(y) : quint64(y) - quint64(x);
    if (distance > quint64(kTimelineToleranceMs)) return false;
  }
  return true;
}

qint64 rebaseMs(qint64 positionMs, const Timeline& source, const Timeline& target) {
  if (source.empty() || target.empty() || source.size() != target.size()) {
    throw WireArgumentError(QStringLiteral("timelines"), QStringLiteral("timelines must be non-empty and the same length"));
  }
  if (positionMs < 0) return positionMs;
  // On one and the same valid timeline every position maps to itself, so only the end clips.
  if (&source == &target) return std::min(positionMs, source.back().startMs + source.back().durationMs);
  std::size_t low = 0;
  std::size_t high = source.size() - 1;
  while (low < high) {
    // Rounding up matters: with low 0 and high 1, rounding down would pick 0 again and never
    // finish.
    const std::size_t mid = (low + high + 1) / 2;
    if (positionMs < source[mid].startMs) {
      high = mid - 1;
    } else {
      low = mid;
    }
  }
  // With source chapter two at 1000 and target chapter two at 1040 lasting 480, position 1490
  // gives 1040 + min(490, 480) = 1520.
  return target[low].startMs + std::min(positionMs - source[low].startMs, target[low].durationMs);
}

}  // namespace vn::sync
