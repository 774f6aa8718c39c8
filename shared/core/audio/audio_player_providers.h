// The providers of the playback engine: the back end, the one player (built
// by the back end), the seek-settling flag and the system volume.
#pragma once

#include "shared/core/audio/audio_player.h"
#include "shared/core/audio/seek_verification.h"
#include "shared/core/audio/system_volume.h"
#include "shared/core/services/registry.h"

#include <functional>
#include <memory>

namespace vn::audio {

using AudioPlayerFactory = std::function<std::shared_ptr<AudioPlayer>()>;

// How audioPlayerProvider builds its player: none by default; the real set
// binds the libmpv back end the runtime boot readied.
extern const services::Provider<AudioPlayerFactory> audioBackendProvider;

// The player of the registry, built by audioBackendProvider. Its audio
// diagnostics are attached when it is made; on disposal they are detached
// first, then the player is disposed. Without a back end it is a
// SilentAudioPlayer: idle, and loading or playing fails.
extern const services::Provider<std::shared_ptr<AudioPlayer>> audioPlayerProvider;
extern const services::NotifierProvider<SeekSettlingNotifier> seekSettlingProvider;
// Over systemVolumeSourceProvider; also starts the audio-session set-up.
extern const services::NotifierProvider<SystemVolumeNotifier> systemVolumeProvider;

}  // namespace vn::audio
