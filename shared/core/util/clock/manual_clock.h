// A clock that only moves when told to, for tests of timed rules.
#pragma once

#include "shared/core/util/clock/clock.h"

namespace vn::clock {

// Time stands still until advance(); timers that come due on the way fire in
// order of their due time (ties in the order they were started), each with
// nowMs() showing its due time. A timer started by a callback fires within the
// same advance() when it comes due before the target.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(qint64 startMs = 0);
  ~ManualClock() override;

  qint64 nowMs() const override;
  std::unique_ptr<ClockTimer> createTimer() override;

  void advance(std::chrono::milliseconds by);
  void advanceTo(qint64 targetMs);
  // Moves the time on without firing anything, as a machine that sleeps;
  // the timers that came due meanwhile fire, late, at the next advance.
  void sleep(std::chrono::milliseconds by);
  // Sets the time, earlier or later, without firing anything, as a clock the
  // user sets; timers that are due by then fire at the next advance.
  void set(qint64 nowMs);
  // Timers started and not yet fired or stopped.
  int activeTimers() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vn::clock
