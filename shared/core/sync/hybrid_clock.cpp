// The stamp clock's peer observation.
#include "shared/core/sync/hybrid_clock.h"

#include <QDateTime>

namespace vn::sync {

// Accepts a peer's stamp only when it is newer than the last and not too far ahead.
HybridClock::HybridClock() : HybridClock([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

HybridClock::HybridClock(TimeSource now) : now_(std::move(now)) {}

void HybridClock::observePeer(qint64 stampMs) {
  if (stampMs > now_() + kMaxPeerLeadMs) return;
  if (stampMs <= lastPeerStampMs_) return;
  // Stored before the hook runs, so the hook already reads the new value.
  lastPeerStampMs_ = stampMs;
  if (onPeerStamp) onPeerStamp(stampMs);
}

}  // namespace vn::sync
