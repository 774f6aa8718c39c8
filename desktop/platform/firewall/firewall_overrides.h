// The firewall's real binding: this platform's rule commands.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::firewall {

std::vector<services::Override> realOverrides();

}  // namespace vn::firewall
