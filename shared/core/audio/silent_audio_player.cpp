// The player without a back end.
#include "shared/core/audio/silent_audio_player.h"

#include <algorithm>
#include <stdexcept>

namespace vn::audio {

QCoro::Task<std::optional<AudioPlayer::Ms>> SilentAudioPlayer::setAudioSource(EngineSource, Ms) {
  throw AudioOutputError(kNoBackEnd);
  co_return std::nullopt;
}

QCoro::Task<std::optional<AudioPlayer::Ms>> SilentAudioPlayer::setAudioSources(std::vector<EngineSource>, int, Ms) {
  throw AudioOutputError(kNoBackEnd);
  co_return std::nullopt;
}

// Nothing is loaded, so there is nowhere to move to and nothing to hold.
QCoro::Task<void> SilentAudioPlayer::seek(Ms, std::optional<int>) { co_return; }

QCoro::Task<void> SilentAudioPlayer::play() {
  throw AudioOutputError(kNoBackEnd);
  co_return;
}

QCoro::Task<void> SilentAudioPlayer::pause() { co_return; }
QCoro::Task<void> SilentAudioPlayer::stop() { co_return; }

QCoro::Task<void> SilentAudioPlayer::setVolume(double volume) {
  volume_ = std::clamp(volume, 0.0, kMaxVolume);
  publishVolume(volume_);
  co_return;
}

QCoro::Task<void> SilentAudioPlayer::setSpeed(double speed) {
  speed_ = speed;
  publishSpeed(speed_);
  co_return;
}

QCoro::Task<void> SilentAudioPlayer::dispose() { co_return; }

}  // namespace vn::audio
