// Without a session tracker there is no pause to ignore.
#include "shared/features/analytics/ignore_next_pause.h"

namespace vn::analytics {

const services::Provider<IgnoreNextPause> ignoreNextPauseProvider{"ignoreNextPauseProvider",
                                                                  [](services::Ref&) { return IgnoreNextPause([] {}); }};

}  // namespace vn::analytics
