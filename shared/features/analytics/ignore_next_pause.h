// How the program keeps a pause of its own out of the listening record: the
// function tells the listening-session tracker to ignore a pause within the
// next 2 s. It does nothing while no tracker exists, and never makes one.
#pragma once

#include "shared/core/services/registry.h"

#include <functional>

namespace vn::analytics {

using IgnoreNextPause = std::function<void()>;

extern const services::Provider<IgnoreNextPause> ignoreNextPauseProvider;

}  // namespace vn::analytics
