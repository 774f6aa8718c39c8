// The engine interface's streams and state names.
#include "shared/core/audio/audio_player.h"

namespace vn::audio {

namespace {

// Feeds the six streams through which a player reports to its listeners, and spells out the
// processing states as text. An engine derived from AudioPlayer calls the publish methods; the six
// that carry a value pass through this comparison, so repeating the current value wakes no
// listener. A value is still sent when the latest event is not data, so the same state can follow
// an error.
template <class T>
void publishChanged(services::ValueStream<T>& stream, const T& value) {
  const auto& latest = stream.latest();
  if (latest.kind == services::AsyncValue<T>::Kind::data && latest.value == value) return;
  stream.add(value);
}

}  // namespace

QString processingStateName(ProcessingState state) {
  switch (state) {
    case ProcessingState::idle:
      return QStringLiteral("idle");
    case ProcessingState::loading:
      return QStringLiteral("loading");
    case ProcessingState::buffering:
      return QStringLiteral("buffering");
    case ProcessingState::ready:
      return QStringLiteral("ready");
    case ProcessingState::completed:
      return QStringLiteral("completed");
  }
  return QStringLiteral("idle");
}

AudioPlayer::AudioPlayer()
    : playerState_(std::make_shared<services::ValueStream<PlayerState>>()),
      playbackEvents_(std::make_shared<services::ValueStream<PlaybackEvent>>()),
      currentIndex_(std::make_shared<services::ValueStream<std::optional<int>>>()),
      position_(std::make_shared<services::ValueStream<Ms>>()),
      speed_(std::make_shared<services::ValueStream<double>>()),
      volume_(std::make_shared<services::ValueStream<double>>()) {
  // These three streams hold a value from the start, so publishing an idle, not playing state or a
  // rate of 1.0 first is dropped as a repeat.
  playerState_->add(PlayerState{});
  speed_->add(1.0);
  volume_->add(1.0);
}

AudioPlayer::~AudioPlayer() = default;

void AudioPlayer::publishPlayerState(const PlayerState& state) { publishChanged(*playerState_, state); }
void AudioPlayer::publishPlaybackEvent(const PlaybackEvent& event) { publishChanged(*playbackEvents_, event); }
void AudioPlayer::publishCurrentIndex(std::optional<int> index) { publishChanged(*currentIndex_, index); }
void AudioPlayer::publishPosition(Ms position) { publishChanged(*position_, position); }
void AudioPlayer::publishSpeed(double speed) { publishChanged(*speed_, speed); }
void AudioPlayer::publishVolume(double volume) { publishChanged(*volume_, volume); }
// Errors skip the comparison, so the same one published twice is sent twice.
void AudioPlayer::publishError(std::exception_ptr error) {
  playerState_->addError(error);
  playbackEvents_->addError(error);
}

}  // namespace vn::audio
