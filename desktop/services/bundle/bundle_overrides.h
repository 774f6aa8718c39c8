// Bundle work's real bindings: the importer of .varnolet files over the
// library, the transcription queue and the phone job side's cells.
#pragma once

#include "shared/core/services/registry.h"

#include <vector>

namespace vn::bundle {

std::vector<services::Override> realOverrides();

}  // namespace vn::bundle
