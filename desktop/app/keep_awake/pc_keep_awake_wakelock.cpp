// The screen wake lock as one keep-awake hold.
#include "desktop/app/keep_awake/pc_keep_awake_wakelock.h"

#include "desktop/app/keep_awake/pc_keep_awake_rules.h"

namespace vn::keepawake {

PcKeepAwakeWakelock::PcKeepAwakeWakelock(std::shared_ptr<PcKeepAwake> keepAwake)
    : keepAwake_(std::move(keepAwake)) {}

void PcKeepAwakeWakelock::toggle(bool enable) {
  if (enable) {
    if (!hold_) hold_ = keepAwake_->hold(kWorkingReason);
    return;
  }
  if (hold_) {
    hold_->release();
    hold_.reset();
  }
}

}  // namespace vn::keepawake
