// SessionClock: the listening recorder's one source of the current time and
// of its repeating timers, over a clock::Clock so tests drive it by hand.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/util/clock/clock.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace vn::analytics {

// A repeating timer; destroying it cancels it.
class PeriodicTimer {
 public:
  PeriodicTimer(std::unique_ptr<clock::ClockTimer> timer, std::chrono::milliseconds interval, std::function<void()> tick);
  void cancel();

 private:
  void arm();
  std::unique_ptr<clock::ClockTimer> timer_;
  std::chrono::milliseconds interval_;
  std::function<void()> tick_;
};

class SessionClock {
 public:
  explicit SessionClock(std::shared_ptr<clock::Clock> clock) : clock_(std::move(clock)) {}
  qint64 nowMs() const { return clock_->nowMs(); }
  // The current local date-time.
  QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
  std::unique_ptr<PeriodicTimer> periodic(std::chrono::milliseconds interval, std::function<void()> tick) const;
  std::unique_ptr<clock::ClockTimer> oneShot() const { return clock_->createTimer(); }

 private:
  std::shared_ptr<clock::Clock> clock_;
};

// The system clock and the event loop's timers.
extern const services::Provider<std::shared_ptr<SessionClock>> sessionClockProvider;

}  // namespace vn::analytics
