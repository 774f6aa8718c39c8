// The application's own real bindings: the listening-session recorder and
// the system media controls over the host's channel.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::app {

std::vector<services::Override> realOverrides();

}  // namespace vn::app
