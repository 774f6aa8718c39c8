// The notification engines of the desktop, kept alive for the whole run by
// the runtime hooks: the badge engine and the toast-tap hook.
#pragma once

#include "shared/core/services/registry.h"

#include <memory>

namespace vn::notifications {

extern const services::Provider<std::shared_ptr<void>> desktopEnginesProvider;

}  // namespace vn::notifications
