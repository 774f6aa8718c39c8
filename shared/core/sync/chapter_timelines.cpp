// Timeline checks and the rebase of a position.
#include "shared/core/sync/chapter_timelines.h"

#include "shared/core/sync/wire_errors.h"

#include <algorithm>
#include <cstdlib>

namespace vn::sync {

bool isValidTimeline(const Timeline& timeline) {
  if (timeline.empty() || timeline.front().startMs != 0) return false;
  for (std::size_t i = 0; i < timeline.size(); ++i) {
    if (timeline[i].durationMs < 0) return false;
    if (i > 0 && timeline[i].startMs != timeline[i - 1].startMs + timeline[i - 1].durationMs) return false;
  }
  return true;
}

bool timelinesCompatible(const Timeline& a, const Timeline& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::llabs(a[i].durationMs - b[i].durationMs) > kTimelineToleranceMs) return false;
  }
  return true;
}

qint64 rebaseMs(qint64 positionMs, const Timeline& source, const Timeline& target) {
  if (source.empty() || target.empty() || source.size() != target.size()) {
    throw WireArgumentError(QStringLiteral("timelines"), QStringLiteral("timelines must be non-empty and the same length"));
  }
  if (positionMs < 0) return positionMs;
  if (&source == &target) return std::min(positionMs, source.back().startMs + source.back().durationMs);
  std::size_t low = 0;
  std::size_t high = source.size() - 1;
  while (low < high) {
    const std::size_t mid = (low + high + 1) / 2;
    if (positionMs < source[mid].startMs) {
      high = mid - 1;
    } else {
      low = mid;
    }
  }
  return target[low].startMs + std::min(positionMs - source[low].startMs, target[low].durationMs);
}

}  // namespace vn::sync
