// The stamp clock shared with the sync code: stamps that never go backwards
// and never fall below a stamp the paired peer has shown, so listening
// places from both sides order correctly even when one clock is off. It
// tells a hook about each peer stamp it accepts, so its owner can keep it.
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

  // The next local stamp: the wall clock while it runs ahead, otherwise one
  // past the highest stamp known (issued or seen from the peer).
  qint64 stamp();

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
