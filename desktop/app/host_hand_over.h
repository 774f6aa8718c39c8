// The files of this start and of later starts, handed over by the host,
// opened in the add flow.
#pragma once

#include <memory>

#include "desktop/app/single_instance/single_instance_bridge.h"
#include "shared/core/services/registry.h"

namespace vn::app {

// Opens the Add audiobook dialog without its picker and hands the paths to
// the add flow as if they had been dropped.
extern const services::Provider<std::shared_ptr<singleinstance::SingleInstanceBridge>> singleInstanceBridgeProvider;

}  // namespace vn::app
