// Whether the desktop's transcription engine works in English only, as the
// phone link and bundles describe its transcripts.
#pragma once

#include "shared/core/services/registry.h"

#include <QString>

namespace vn::phone {

// False when the chosen model is the multilingual one, true otherwise; true
// as well when the choice cannot be read.
bool desktopEnglishOnlyEngine(services::Registry& registry);

// The id of the model the desktop's engine choice names ("large" when the
// choice cannot be read), as results say which model made them.
QString desktopWhisperModelName(services::Registry& registry);

}  // namespace vn::phone
