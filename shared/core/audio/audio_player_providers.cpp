// The engine's providers.
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/services/inert_defaults.h"

#include "shared/core/audio/audio_diagnostics.h"
#include "shared/core/audio/player_mode.h"
#include "shared/core/audio/silent_audio_player.h"
#include "shared/core/diagnostics/error_hooks.h"

#include <stdexcept>

namespace vn::audio {

using services::Ref;

// Wires the playback engine into the registry. Building audioPlayerProvider reads the factory
// here, calls it, starts the diagnostics on the new player and registers the teardown of both. The
// default factory is empty, which leads to the silent player, with no diagnostics attached and no
// disposal registered.
const services::Provider<AudioPlayerFactory> audioBackendProvider{"audioBackendProvider",
                                                                   [](Ref&) { return AudioPlayerFactory(); }};
VN_INERT_DEFAULT(audioBackendProvider)

const services::Provider<std::shared_ptr<AudioPlayer>> audioPlayerProvider{
    "audioPlayerProvider", [](Ref& ref) -> std::shared_ptr<AudioPlayer> {
      const AudioPlayerFactory backend = ref.read(audioBackendProvider);
      // Start-up goes on when libmpv cannot start; the queues and the
      // recorder read the player all the same.
      if (!backend) return std::make_shared<SilentAudioPlayer>();
      std::shared_ptr<AudioPlayer> player = backend();
      // An empty factory is accepted above, but a factory that returns null is an error.
      if (!player) throw std::runtime_error("The audio back end made no player");
      const std::shared_ptr<AudioDiagnostics> audioLog = ref.read(audioDiagnosticsProvider);
      // This builder is a plain function and cannot await, so attaching may still be under way
      // when the player is returned.
      diagnostics::runDetached(audioLog->attach(player));
      // The captured pointers keep both objects alive until disposal. Detaching first keeps the
      // player's shutdown out of the log.
      ref.onDispose([player, audioLog] {
        audioLog->detach();
        diagnostics::runDetached(player->dispose());
      });
      return player;
    }};

const services::NotifierProvider<SeekSettlingNotifier> seekSettlingProvider{
    "seekSettlingProvider", [](Ref&) { return std::make_shared<SeekSettlingNotifier>(); }};

const services::NotifierProvider<SystemVolumeNotifier> systemVolumeProvider{
    "systemVolumeProvider",
    [](Ref& ref) { return std::make_shared<SystemVolumeNotifier>(ref.read(systemVolumeSourceProvider)); }};

const services::NotifierProvider<PlayerModeNotifier> playerModeProvider{
    "playerModeProvider", [](Ref&) { return std::make_shared<PlayerModeNotifier>(); }};

}  // namespace vn::audio
