// The hook calls the recorder only when it exists; it never makes one.
#include "shared/features/analytics/ignore_next_pause.h"

#include "shared/features/analytics/session_tracker.h"

namespace vn::analytics {

const services::Provider<IgnoreNextPause> ignoreNextPauseProvider{
    "ignoreNextPauseProvider", [](services::Ref& ref) {
      services::Registry* registry = &ref.registry();
      return IgnoreNextPause([registry] {
        if (registry->exists(sessionTrackerProvider)) registry->notifier(sessionTrackerProvider)->ignoreNextPause();
      });
    }};

}  // namespace vn::analytics
