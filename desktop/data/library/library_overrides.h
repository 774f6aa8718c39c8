// The library's real bindings, which the real service set takes in whole:
// the library screens' environment, the audio file picker of the
// one-by-one add, the deletion's stop of the book's transcription and the
// player's completion hooks.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::desktoplibrary {

std::vector<services::Override> realOverrides();

}  // namespace vn::desktoplibrary
