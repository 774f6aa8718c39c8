// Keep-awake's real bindings: the logind inhibitor as the power requests,
// the screen wake lock of the shared code, and the phone link's jobs as the
// rule for finished phone work reads them.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::keepawake {

std::vector<services::Override> realOverrides();

// Phone uploads keep the computer awake.
void phoneUploadActivity(services::Registry& registry);

}  // namespace vn::keepawake
