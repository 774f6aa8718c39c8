// The engines' provider: watching each engine first keeps it for the run.
#include "desktop/features/notifications/desktop_engines.h"

#include "desktop/features/notifications/notification_opener.h"
#include "shared/features/badges/badge_engine.h"

namespace vn::notifications {

namespace {

struct Engines {
  std::shared_ptr<badges::BadgeEngine> badges;
  std::shared_ptr<void> tapHook;
};

}  // namespace

const services::Provider<std::shared_ptr<void>> desktopEnginesProvider{
    "desktopEnginesProvider", [](services::Ref& ref) -> std::shared_ptr<void> {
      auto engines = std::make_shared<Engines>();
      engines->badges = ref.watch(badges::badgeEngineProvider);
      engines->tapHook = ref.watch(toastTapHookProvider);
      return engines;
    }};

}  // namespace vn::notifications
