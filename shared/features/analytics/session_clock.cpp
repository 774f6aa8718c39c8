// The session clock over the system clock.
#include "shared/features/analytics/session_clock.h"

namespace vn::analytics {

PeriodicTimer::PeriodicTimer(std::unique_ptr<clock::ClockTimer> timer, std::chrono::milliseconds interval,
                             std::function<void()> tick)
    : timer_(std::move(timer)), interval_(interval), tick_(std::move(tick)) {
  arm();
}

void PeriodicTimer::arm() {
  // Re-armed before the callback runs, so a callback that cancels wins.
  timer_->start(interval_, [this] {
    arm();
    tick_();
  });
}

void PeriodicTimer::cancel() { timer_->stop(); }

std::unique_ptr<PeriodicTimer> SessionClock::periodic(std::chrono::milliseconds interval,
                                                      std::function<void()> tick) const {
  return std::make_unique<PeriodicTimer>(clock_->createTimer(), interval, std::move(tick));
}

const services::Provider<std::shared_ptr<SessionClock>> sessionClockProvider{
    "sessionClockProvider", [](services::Ref&) { return std::make_shared<SessionClock>(clock::systemClock()); }};

}  // namespace vn::analytics
