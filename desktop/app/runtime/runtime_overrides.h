// The runtime's own real bindings: the runtime hooks and what the start-up
// recovery and the close run, the tray, the quits, the stamp on desktop
// runs, and the tapped toast that brings the host's window forward.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::runtime {

std::vector<services::Override> realRuntimeOverrides();

}  // namespace vn::runtime
