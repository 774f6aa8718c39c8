// Whether the desktop's transcription engine works in English only, as the
// phone link and bundles describe its transcripts.
#pragma once

#include "shared/core/services/registry.h"

namespace vn::phone {

// False when the chosen model is the multilingual one, true otherwise; true
// as well when the choice cannot be read.
bool desktopEnglishOnlyEngine(services::Registry& registry);

}  // namespace vn::phone
