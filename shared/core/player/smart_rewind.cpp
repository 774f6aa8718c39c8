// The pause-to-rewind table.
#include "shared/core/player/smart_rewind.h"

#include <algorithm>

namespace vn::player {

namespace {
// Turns the length of a pause into a rewind amount by a step table, and that into a global target
// position kept inside the book.
constexpr qint64 kUnknownDurationCapMs = 99999999;
}  // namespace

qint64 smartRewindAmountForPause(qint64 pauseMs) {
  if (pauseMs < 3000) return 0;
  if (pauseMs < 60000) return 3000;
  if (pauseMs < 3600000) return 10000;
  return 20000;
}

std::optional<SmartRewindPlan> smartRewindPlanForPause(qint64 globalMs, qint64 bookDurationMs, qint64 pauseMs) {
  const qint64 rewind = smartRewindAmountForPause(pauseMs);
  if (rewind == 0) return std::nullopt;
  const qint64 upper = bookDurationMs < 1 ? kUnknownDurationCapMs : bookDurationMs;
  // At position 2000 after a 5-second pause the target is -1000, clamped to 0, while rewindMs
  // stays 3000.
  return SmartRewindPlan{rewind, std::clamp<qint64>(globalMs - rewind, 0, upper)};
}

}  // namespace vn::player
