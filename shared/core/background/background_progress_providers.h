// The one background progress controller of the process.
#pragma once

#include "shared/core/background/background_progress_controller.h"
#include "shared/core/services/registry.h"

#include <memory>

namespace vn::background {

// On the wall clock with the desktop's display, which shows nothing.
extern const services::Provider<std::shared_ptr<BackgroundProgressController>>
    backgroundProgressControllerProvider;

}  // namespace vn::background
