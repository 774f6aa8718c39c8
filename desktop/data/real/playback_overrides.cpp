// Playback's real bindings.
#include "desktop/data/real/playback_overrides.h"

#include "desktop/data/real/real_now_playing_controller.h"
#include "desktop/data/repositories/app_providers.h"

namespace vn::repositories {
namespace {

// Playback when the audio back end could not start: nothing is loaded and
// every command is ignored.
class NoPlaybackController : public NowPlayingController {
 public:
  PlaybackSnapshot current() const override { return {}; }
  void play() override {}
  void pause() override {}
  void toggle() override {}
  void seekBy(std::chrono::milliseconds) override {}
  void setVolume(double) override {}
  void setSpeed(double) override {}
};

// Picks the controller by whether the audio back end reads as empty. The empty case must be
// settled first, since the real controller reads the audio player in its constructor.
std::shared_ptr<NowPlayingController> realNowPlayingController(services::Ref& ref) {
  if (!ref.read(audio::audioBackendProvider)) return std::make_shared<NoPlaybackController>();
  auto controller = std::make_shared<RealNowPlayingController>(ref.registry());
  // The callback holds a shared pointer, so the controller outlives its other owners until
  // disposal has cut its subscriptions.
  ref.onDispose([controller] { controller->dispose(); });
  return controller;
}

}  // namespace

// An empty factory is bound as well: realNowPlayingController then reads it as empty and falls
// back to the silent controller.
std::vector<services::Override> realPlaybackOverrides(audio::AudioPlayerFactory audioBackend) {
  return {
      audio::audioBackendProvider.overrideWithValue(std::move(audioBackend)),
      nowPlayingControllerProvider.overrideWith(realNowPlayingController),
  };
}

}  // namespace vn::repositories
