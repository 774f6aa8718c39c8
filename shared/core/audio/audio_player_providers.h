// The providers of the playback engine: the one player of the process (built
// by the registered back end), the seek-settling flag and the system volume.
#pragma once

#include "shared/core/audio/audio_player.h"
#include "shared/core/audio/seek_verification.h"
#include "shared/core/audio/system_volume.h"
#include "shared/core/services/registry.h"

#include <functional>
#include <memory>

namespace vn::audio {

using AudioPlayerFactory = std::function<std::shared_ptr<AudioPlayer>()>;

// Sets how audioPlayerProvider builds its player; the runtime boot registers
// the libmpv back end. A later registration replaces an earlier one.
void registerAudioBackend(AudioPlayerFactory factory);
bool audioBackendRegistered();
// Forgets the registration; only for tests.
void resetAudioBackendForTests();

// The one engine player. Its audio diagnostics are attached when it is made;
// on disposal they are detached first, then the player is disposed. Fails
// when no back end is registered.
extern const services::Provider<std::shared_ptr<AudioPlayer>> audioPlayerProvider;
extern const services::NotifierProvider<SeekSettlingNotifier> seekSettlingProvider;
// Over systemVolumeSourceProvider; also starts the audio-session set-up.
extern const services::NotifierProvider<SystemVolumeNotifier> systemVolumeProvider;

}  // namespace vn::audio
