// The screen wake lock: one replaceable platform instance that shared code
// asks to keep the screen on or to let it go.
#pragma once

#include <memory>

namespace vn::wakelock {

class ScreenWakeLock {
 public:
  virtual ~ScreenWakeLock() = default;
  virtual void toggle(bool enable) = 0;

  // The installed instance; at first one that does nothing.
  static std::shared_ptr<ScreenWakeLock> instance();
  // Installs `next` (nullptr puts the do-nothing instance back) and returns
  // the instance it replaced. Main thread only.
  static std::shared_ptr<ScreenWakeLock> setInstance(std::shared_ptr<ScreenWakeLock> next);
};

}  // namespace vn::wakelock
