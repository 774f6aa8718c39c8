// Registers libmpv as the audio back end and readies it.
#pragma once

#include "shared/core/audio/mpv_audio_player.h"

namespace vn::audio {

// Loads libmpv and binds its functions, checks that it speaks our client
// interface and can start, sets the numeric locale it needs, and registers
// the libmpv player for audioPlayerProvider. Throws std::runtime_error when
// libmpv cannot be used.
void initMpvAudioBackend(MpvPlayerOptions options = {});

}  // namespace vn::audio
