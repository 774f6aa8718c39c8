// The process-wide holder count of the screen wake lock (main thread only).
#include "shared/core/util/wakelock/wakelock_guard.h"

#include "shared/core/util/wakelock/screen_wake_lock.h"

namespace vn::wakelock {
namespace {
int holders = 0;
}  // namespace

void WakelockGuard::acquire() {
  if (holders++ == 0) ScreenWakeLock::instance()->toggle(true);
}

void WakelockGuard::release() {
  if (holders == 0) return;
  if (--holders == 0) ScreenWakeLock::instance()->toggle(false);
}

int WakelockGuard::count() { return holders; }

}  // namespace vn::wakelock
