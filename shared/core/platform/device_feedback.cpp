// Haptics throttle and the desktop's fixed thermal level.
#include "shared/core/platform/device_feedback.h"

#include <QDateTime>

namespace vn::platform {

HapticsThrottle::HapticsThrottle(Clock clock, Feedback feedback)
    : clock_(std::move(clock)), feedback_(std::move(feedback)) {}

void HapticsThrottle::request() {
  const auto now = clock_();
  if (now - last_ < kInterval) return;
  last_ = now;
  try {
    if (feedback_) feedback_();
  } catch (...) {
    // Feedback is a nicety; its failure never reaches the caller.
  }
}

void Haptics::selection() {
  static HapticsThrottle throttle(
      [] { return std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch()); }, [] {});
  throttle.request();
}

QCoro::Task<ThermalLevel> ThermalState::current() { co_return ThermalLevel::fair; }

}  // namespace vn::platform
