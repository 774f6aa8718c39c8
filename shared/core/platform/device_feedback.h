// Throttled haptic feedback and the device's thermal level.
#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace vn::platform {

// Drops a feedback request that comes within kInterval of the last one that
// fired. The clock and the feedback are injectable so the rule can be checked
// without waiting.
class HapticsThrottle {
 public:
  static constexpr std::chrono::milliseconds kInterval{280};
  using Clock = std::function<std::chrono::milliseconds()>;  // since the Unix epoch
  using Feedback = std::function<void()>;

  HapticsThrottle(Clock clock, Feedback feedback);
  // Fires the feedback unless the last one was less than kInterval ago.
  void request();

 private:
  Clock clock_;
  Feedback feedback_;
  std::chrono::milliseconds last_{0};
};

class Haptics {
 public:
  // A selection click. Desktop toolkits have no such feedback, so it fires
  // nothing visible; the throttle is kept so callers behave the same everywhere.
  static void selection();
};

enum class ThermalLevel { nominal, fair, serious, critical };

class ThermalState {
 public:
  // Always `fair` on the desktop.
  static QCoro::Task<ThermalLevel> current();
};

}  // namespace vn::platform
