// The settings' real bindings: the repository over the preferences, whose
// save hands the model and device choice to the engine through the model
// catalogue, and the change token that follows the preferences it shows.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::settingspanes {

std::vector<services::Override> realOverrides();

}  // namespace vn::settingspanes
