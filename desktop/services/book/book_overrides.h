// The book services' real bindings, which the real service set takes in
// whole: the chapter appender and the chapter editor, each held back while
// a paired phone's job works on the book.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::bookservice {

std::vector<services::Override> realOverrides();

}  // namespace vn::bookservice
