// Playback's real bindings: the audio back end the boot readied and the
// now-playing controller over it.
#pragma once

#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/services/registry.h"

#include <vector>

namespace vn::repositories {

// Without `audioBackend` (it could not start; the boot logged why) nothing
// is loaded and every command is ignored, so the screens still work.
std::vector<services::Override> realPlaybackOverrides(audio::AudioPlayerFactory audioBackend);

}  // namespace vn::repositories
