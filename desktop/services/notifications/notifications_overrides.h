// The notifications' real bindings: this platform's notifier and the log of
// notifications kept in the library database.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::notifications {

std::vector<services::Override> realOverrides();

}  // namespace vn::notifications
