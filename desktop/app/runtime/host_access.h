// The host's window as the services that move, hide or close it find it: the
// window-management layer over the host's top-level window. Start-up fills it
// in; without a host there is no window.
#pragma once

#include "desktop/platform/window_manager.h"
#include "shared/core/services/registry.h"

namespace vn::runtime {

// None by default.
extern const services::Provider<desktopplatform::WindowManager*> windowManagerProvider;

}  // namespace vn::runtime
