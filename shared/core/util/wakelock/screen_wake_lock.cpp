// The slot of the installed screen wake lock and its do-nothing default.
#include "shared/core/util/wakelock/screen_wake_lock.h"

#include <utility>

namespace vn::wakelock {
namespace {

class NoScreenWakeLock final : public ScreenWakeLock {
 public:
  void toggle(bool) override {}
};

std::shared_ptr<ScreenWakeLock>& slot() {
  static std::shared_ptr<ScreenWakeLock> installed = std::make_shared<NoScreenWakeLock>();
  return installed;
}

}  // namespace

std::shared_ptr<ScreenWakeLock> ScreenWakeLock::instance() { return slot(); }

std::shared_ptr<ScreenWakeLock> ScreenWakeLock::setInstance(std::shared_ptr<ScreenWakeLock> next) {
  if (!next) next = std::make_shared<NoScreenWakeLock>();
  return std::exchange(slot(), std::move(next));
}

}  // namespace vn::wakelock
