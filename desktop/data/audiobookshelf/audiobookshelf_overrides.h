// The Audiobookshelf link's real binding: its tokens in the desktop's secret
// store, so listening places keep in step with the user's server.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::desktopabs {

std::vector<services::Override> realOverrides();

}  // namespace vn::desktopabs
