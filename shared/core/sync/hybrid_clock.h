// The stamp clock shared with the sync code: it remembers the newest stamp
// accepted from the paired peer and tells a hook about each one it accepts.
#pragma once

#include <QtGlobal>
#include <functional>

namespace vn::sync {

class HybridClock {
 public:
  using TimeSource = std::function<qint64()>;

  // A peer stamp further ahead of this clock's time than this is not believed.
  static constexpr qint64 kMaxPeerLeadMs = 86'400'000;

  // The wall clock in Unix milliseconds, no peer stamp, no issued stamp, no hook.
  HybridClock();
  explicit HybridClock(TimeSource now);

  // Keeps `stampMs` as the last peer stamp unless it lies more than a day
  // ahead of the time source or is not newer than the one kept; an accepted
  // stamp is then handed to `onPeerStamp`.
  void observePeer(qint64 stampMs);

  qint64 lastPeerStampMs() const { return lastPeerStampMs_; }
  qint64 lastIssuedStampMs() const { return lastIssuedStampMs_; }
  qint64 nowMs() const { return now_(); }

  // Called with each accepted peer stamp; unset until the database opens.
  std::function<void(qint64)> onPeerStamp;

 private:
  TimeSource now_;
  qint64 lastPeerStampMs_ = 0;
  qint64 lastIssuedStampMs_ = 0;
};

}  // namespace vn::sync
