// Readies libmpv as the audio back end.
#pragma once

#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/audio/mpv_audio_player.h"

namespace vn::audio {

// Loads libmpv and binds its functions, checks that it speaks our client
// interface and can start, sets the numeric locale it needs, and answers the
// libmpv player's factory, for audioBackendProvider. Throws
// std::runtime_error when libmpv cannot be used.
AudioPlayerFactory initMpvAudioBackend(MpvPlayerOptions options = {});

}  // namespace vn::audio
