// The screen wake lock: the platform's switch that keeps the screen on, and
// the holds that long jobs take on it. The registry holds both.
#pragma once

#include "shared/core/services/registry.h"

#include <memory>

namespace vn::wakelock {

class ScreenWakeLock {
 public:
  virtual ~ScreenWakeLock() = default;
  virtual void toggle(bool enable) = 0;
};

// Counts the holders of the screen wake lock, so nested long jobs turn it on
// once and off after the last. Main thread only.
class ScreenWakeHolds {
 public:
  explicit ScreenWakeHolds(std::shared_ptr<ScreenWakeLock> lock) : lock_(std::move(lock)) {}
  // The first holder turns the lock on.
  void acquire();
  // The last holder turns it off; a release without a holder does nothing.
  void release();
  int count() const { return holders_; }

 private:
  std::shared_ptr<ScreenWakeLock> lock_;
  int holders_ = 0;
};

// Does nothing by default; the real set puts the platform's in its place.
extern const services::Provider<std::shared_ptr<ScreenWakeLock>> screenWakeLockProvider;
extern const services::Provider<std::shared_ptr<ScreenWakeHolds>> screenWakeHoldsProvider;

}  // namespace vn::wakelock
