// SilentAudioPlayer: the player of a registry whose audio back end could not
// start. Everything that reads the player (the queues' keep-awake, the
// listening recorder, the sleep timer, the player session) sees a player
// that has nothing loaded; loading or playing fails with a clear reason.
#pragma once

#include "shared/core/audio/audio_player.h"

namespace vn::audio {

class SilentAudioPlayer final : public AudioPlayer {
 public:
  static constexpr const char* kNoBackEnd = "No audio back end is bound";

  QCoro::Task<std::optional<Ms>> setAudioSource(EngineSource source, Ms initialPosition) override;
  QCoro::Task<std::optional<Ms>> setAudioSources(std::vector<EngineSource> sources, int initialIndex,
                                                 Ms initialPosition) override;
  QCoro::Task<void> seek(Ms position, std::optional<int> index) override;
  QCoro::Task<void> play() override;
  QCoro::Task<void> pause() override;
  QCoro::Task<void> stop() override;
  QCoro::Task<void> setVolume(double volume) override;
  double volume() const override { return volume_; }
  QCoro::Task<void> setSpeed(double speed) override;
  double speed() const override { return speed_; }
  QCoro::Task<void> dispose() override;

  bool playing() const override { return false; }
  ProcessingState processingState() const override { return ProcessingState::idle; }
  std::optional<PlaybackEvent> playbackEvent() const override { return std::nullopt; }
  Ms position() const override { return Ms{0}; }
  std::optional<int> currentIndex() const override { return std::nullopt; }
  std::vector<EngineSource> sequence() const override { return {}; }

 private:
  double volume_ = 1.0;
  double speed_ = 1.0;
};

}  // namespace vn::audio
