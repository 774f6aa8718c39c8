// AudioPlayer: the playback engine as the player session sees it. One
// instance lives for the whole process (audioPlayerProvider); the libmpv
// player implements it, tests use scripted ones.
#pragma once

#include "shared/core/audio/engine_source.h"
#include "shared/core/services/async_value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vn::audio {

enum class ProcessingState { idle, loading, buffering, ready, completed };

// "idle", "loading", "buffering", "ready", "completed".
QString processingStateName(ProcessingState state);

struct PlayerState {
  bool playing = false;
  ProcessingState processingState = ProcessingState::idle;
  bool operator==(const PlayerState&) const = default;
};

struct PlaybackEvent {
  ProcessingState processingState = ProcessingState::idle;
  std::chrono::milliseconds updatePosition{0};
  std::optional<std::chrono::milliseconds> duration;  // of the current item, when known
  std::optional<int> currentIndex;
  bool operator==(const PlaybackEvent&) const = default;
};

// Playback stopped because no sound device could be opened. Nothing is wrong
// with the book, so a later try may play.
class AudioOutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every operation and reading may throw; callers decide what a failure
// means. All calls happen on the main thread.
class AudioPlayer {
 public:
  using Ms = std::chrono::milliseconds;
  static constexpr double kMaxVolume = 2.0;

  virtual ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Replaces whatever was loaded; playback starts at the initial position
  // once play() is asked for. Completes when the source is open, with its
  // duration when known.
  virtual QCoro::Task<std::optional<Ms>> setAudioSource(EngineSource source, Ms initialPosition) = 0;
  // A playlist: the items play one after the other, moving on by themselves.
  virtual QCoro::Task<std::optional<Ms>> setAudioSources(std::vector<EngineSource> sources, int initialIndex,
                                                         Ms initialPosition) = 0;
  // Within the current item, or to the given item and position.
  virtual QCoro::Task<void> seek(Ms position, std::optional<int> index) = 0;
  // Starts playback; completes once the engine took the request, never
  // waiting for playback itself, so callers need not await it. With nothing
  // loaded it fails, with the failure that unloaded the last sources when
  // there was one.
  virtual QCoro::Task<void> play() = 0;
  // Holds playback where it is; play() goes on from there.
  virtual QCoro::Task<void> pause() = 0;
  // Stops and releases the current sources.
  virtual QCoro::Task<void> stop() = 0;
  // The output level as a factor of the file's own level: 0 is silent, 1
  // unchanged, up to kMaxVolume amplified. Values outside are clamped.
  virtual QCoro::Task<void> setVolume(double volume) = 0;
  virtual double volume() const = 0;
  // The playback rate (1 is the recording's own pace); the engine keeps the pitch.
  virtual QCoro::Task<void> setSpeed(double speed) = 0;
  virtual double speed() const = 0;
  // Ends the player; later calls throw.
  virtual QCoro::Task<void> dispose() = 0;

  // Whether playback was asked for and not stopped (true also once the last
  // item completed, until stop); false once a failure unloaded the sources.
  virtual bool playing() const = 0;
  virtual ProcessingState processingState() const = 0;
  // The current state, position, item duration and item index; none before
  // anything was ever loaded.
  virtual std::optional<PlaybackEvent> playbackEvent() const = 0;
  virtual Ms position() const = 0;
  virtual std::optional<int> currentIndex() const = 0;
  virtual std::vector<EngineSource> sequence() const = 0;

  // Streams hold their latest event, so services::listen starts subscribers
  // with the current one.
  const std::shared_ptr<services::ValueStream<PlayerState>>& playerStateStream() const { return playerState_; }
  const std::shared_ptr<services::ValueStream<PlaybackEvent>>& playbackEventStream() const { return playbackEvents_; }
  const std::shared_ptr<services::ValueStream<std::optional<int>>>& currentIndexStream() const { return currentIndex_; }
  // The position at short intervals while playing, and after every jump.
  const std::shared_ptr<services::ValueStream<Ms>>& positionStream() const { return position_; }
  // The rate and the volume after every change (1.0 at first).
  const std::shared_ptr<services::ValueStream<double>>& speedStream() const { return speed_; }
  const std::shared_ptr<services::ValueStream<double>>& volumeStream() const { return volume_; }

 protected:
  AudioPlayer();

  // Each publishes only a value that differs from the stream's latest.
  void publishPlayerState(const PlayerState& state);
  void publishPlaybackEvent(const PlaybackEvent& event);
  void publishCurrentIndex(std::optional<int> index);
  void publishPosition(Ms position);
  void publishSpeed(double speed);
  void publishVolume(double volume);
  void publishError(std::exception_ptr error);

 private:
  std::shared_ptr<services::ValueStream<PlayerState>> playerState_;
  std::shared_ptr<services::ValueStream<PlaybackEvent>> playbackEvents_;
  std::shared_ptr<services::ValueStream<std::optional<int>>> currentIndex_;
  std::shared_ptr<services::ValueStream<Ms>> position_;
  std::shared_ptr<services::ValueStream<double>> speed_;
  std::shared_ptr<services::ValueStream<double>> volume_;
};

}  // namespace vn::audio
