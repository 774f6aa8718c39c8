// The stamp clock's stamps and peer observation.
#include "shared/core/util/clock/hybrid_clock.h"

#include <QDateTime>

#include <algorithm>

namespace vn::sync {

HybridClock::HybridClock() : HybridClock([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

HybridClock::HybridClock(TimeSource now) : now_(std::move(now)) {}

void HybridClock::observePeer(qint64 stampMs) {
  if (stampMs > now_() + kMaxPeerLeadMs) return;
  if (stampMs <= lastPeerStampMs_) return;
  // Stored before the hook runs, so a hook that calls stamp() already gets a value above it.
  lastPeerStampMs_ = stampMs;
  if (onPeerStamp) onPeerStamp(stampMs);
}

qint64 HybridClock::stamp() {
  const qint64 now = now_();
  // With peer 500, issued 700 and a clock at 650 the stamp is 701; at 900 it is 900.
  const qint64 next = std::max(lastPeerStampMs_, lastIssuedStampMs_) + 1;
  lastIssuedStampMs_ = std::max(now, next);
  return lastIssuedStampMs_;
}

}  // namespace vn::sync
