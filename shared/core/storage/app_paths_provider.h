// The registry's paths: the data folder, books folder and per-book names that
// every service built by one registry reads.
#pragma once

#include "shared/core/services/registry.h"

#include <memory>

namespace vn::storage {

class AppPaths;

// The platform's own folders by default; the real set binds it to the paths
// start-up installed (with the data-folder override), and tests to a folder
// of their own.
extern const services::Provider<std::shared_ptr<AppPaths>> appPathsProvider;

}  // namespace vn::storage
