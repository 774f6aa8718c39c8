// WakelockGuard: counts the holders of the screen wake lock across the
// process, so nested long jobs enable it once and disable it after the last.
#pragma once

namespace vn::wakelock {

class WakelockGuard {
 public:
  // The first holder enables the screen wake lock.
  static void acquire();
  // The last holder disables it; a release without a holder does nothing.
  static void release();
  static int count();
};

}  // namespace vn::wakelock
