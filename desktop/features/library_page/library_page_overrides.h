// The library page's real binding: the header's Rescan over the folders the
// add flow remembers.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::libraryscreen {

std::vector<services::Override> realOverrides();

}  // namespace vn::libraryscreen
