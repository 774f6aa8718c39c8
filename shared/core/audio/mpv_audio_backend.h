// Registers libmpv as the audio back end and readies it.
#pragma once

#include "shared/core/audio/mpv_audio_player.h"

namespace vn::audio {

// Checks that libmpv loads and speaks our client interface, sets the numeric
// locale libmpv needs, and registers the libmpv player for
// audioPlayerProvider. Throws std::runtime_error when libmpv cannot be used.
void initMpvAudioBackend(MpvPlayerOptions options = {});

}  // namespace vn::audio
