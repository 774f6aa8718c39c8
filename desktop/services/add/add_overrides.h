// The import pipeline's real bindings, which the real service set takes in
// whole: the import engine over the library, and the batch importer read
// through that engine.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::addservice {

std::vector<services::Override> realOverrides();

}  // namespace vn::addservice
