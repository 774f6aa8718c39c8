// The recorder's crediting and pause-gap rules.
#include "shared/features/analytics/session_rules.h"

#include <algorithm>
#include <cmath>

namespace vn::analytics {

namespace {
constexpr qint64 kRunAheadToleranceMs = 2'000;
constexpr qint64 kMostCreditPerWallMs = 5;
}  // namespace

qint64 creditedPlayedMs(qint64 previousPositionMs, qint64 positionMs, qint64 wallMs, double speed) {
  // Without elapsed time there is nothing to credit, whatever the position did.
  if (wallMs <= 0) return 0;
  const qint64 expected = static_cast<qint64>(std::llround(static_cast<double>(wallMs) * speed));
  qint64 delta = positionMs - previousPositionMs;
  // With 10 000 ms at speed 1.5, 15 000 is expected: an advance of 17 000 stands, 17 001 becomes
  // 15 000.
  if (delta < 0 || delta > expected + kRunAheadToleranceMs) delta = expected;
  // Matters for short samples: 100 ms caps at 500.
  delta = std::min(delta, kMostCreditPerWallMs * wallMs);
  return std::max<qint64>(delta, 0);
}

bool pauseGapElapsed(qint64 pausedAtMs, qint64 nowMs) { return nowMs - pausedAtMs >= kPauseGapMs; }

}  // namespace vn::analytics
