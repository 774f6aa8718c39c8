// PcKeepAwakeWakelock: the screen wake lock's platform side while the
// keep-awake hook runs; every "keep the screen on" request of the shared code
// becomes the hold "Varnolet is working".
#pragma once

#include "desktop/app/keep_awake/pc_keep_awake.h"
#include "shared/core/platform/wakelock/screen_wake_lock.h"

#include <memory>

namespace vn::keepawake {

class PcKeepAwakeWakelock final : public wakelock::ScreenWakeLock {
 public:
  explicit PcKeepAwakeWakelock(std::shared_ptr<PcKeepAwake> keepAwake);
  void toggle(bool enable) override;

 private:
  std::shared_ptr<PcKeepAwake> keepAwake_;
  HoldPtr hold_;
};

}  // namespace vn::keepawake
