// The holds on the screen wake lock and its registry cells.
#include "shared/core/platform/wakelock/screen_wake_lock.h"

#include "shared/core/services/inert_defaults.h"

namespace vn::wakelock {
namespace {

// Counts the holders of the screen wake lock and toggles it only when the count leaves zero or
// returns to it. The holds take their lock from the registry, whose default lock does nothing.
class NoScreenWakeLock final : public ScreenWakeLock {
 public:
  void toggle(bool) override {}
};

}  // namespace

void ScreenWakeHolds::acquire() {
  if (holders_++ == 0) lock_->toggle(true);
}

void ScreenWakeHolds::release() {
  // Without this check a stray release would make the count -1, and the next acquire would not see
  // 0 and would leave the lock off.
  if (holders_ == 0) return;
  if (--holders_ == 0) lock_->toggle(false);
}

const services::Provider<std::shared_ptr<ScreenWakeLock>> screenWakeLockProvider{
    "screenWakeLockProvider",
    [](services::Ref&) -> std::shared_ptr<ScreenWakeLock> { return std::make_shared<NoScreenWakeLock>(); }};
VN_INERT_DEFAULT(screenWakeLockProvider)

const services::Provider<std::shared_ptr<ScreenWakeHolds>> screenWakeHoldsProvider{
    "screenWakeHoldsProvider",
    [](services::Ref& ref) { return std::make_shared<ScreenWakeHolds>(ref.watch(screenWakeLockProvider)); }};

}  // namespace vn::wakelock
