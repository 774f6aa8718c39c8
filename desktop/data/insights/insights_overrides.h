// The insights figures' real binding: the repository over the library.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::insights {

std::vector<services::Override> realOverrides();

}  // namespace vn::insights
