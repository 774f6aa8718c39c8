// The import pipeline's real bindings, which the real service set takes in
// whole: the import engine over the library, the batch importer read
// through that engine, and the library's repository, whose one-path add
// goes through the same engine.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::addservice {

std::vector<services::Override> realOverrides();

}  // namespace vn::addservice
