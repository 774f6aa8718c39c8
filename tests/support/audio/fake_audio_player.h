// A scripted engine player for timing-sensitive cases: seeks land where the
// script says, readings can fail on cue, and every call is recorded.
// Link vn_test_audio.
#pragma once

#include "shared/core/audio/audio_player.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vn::test {

class FakeAudioPlayer : public audio::AudioPlayer {
 public:
  FakeAudioPlayer();

  // ---- script ----
  // Where a seek call lands; by default exactly on the target and item.
  std::function<void(FakeAudioPlayer&, Ms target, std::optional<int> index)> onSeek;
  // A non-null error makes the seek call with that number (from 1) throw it.
  std::function<std::exception_ptr(int call)> seekFailure;
  // A non-null error makes the position reading with that number (from 1) throw it.
  std::function<std::exception_ptr(int read)> readFailure;
  // Awaited by setAudioSource(s) once the new sources are in place: it may
  // move the position, hold the call or throw.
  std::function<QCoro::Task<void>(FakeAudioPlayer&)> whileSettingSources;
  // Whether playbackEvent() has an event at all.
  bool hasEvent = true;

  // ---- what happened ----
  std::vector<std::pair<Ms, std::optional<int>>> seeks;
  std::vector<std::string> calls;
  mutable int positionReads = 0;

  // ---- state, set directly; publish() sends it to the streams ----
  bool playingNow = false;
  audio::ProcessingState stateNow = audio::ProcessingState::ready;
  Ms positionNow{0};
  std::optional<int> indexNow = 0;
  std::optional<Ms> durationNow;
  double volumeNow = 1.0;
  double speedNow = 1.0;
  // Every speed set, in order.
  std::vector<double> speeds;
  // Every volume set, in order.
  std::vector<double> volumes;
  // A non-null error makes play() throw it.
  std::exception_ptr playFailure;
  std::vector<audio::EngineSource> sources;
  void publish();
  void fail(std::exception_ptr error) { publishError(error); }

  QCoro::Task<std::optional<Ms>> setAudioSource(audio::EngineSource source, Ms initialPosition) override;
  QCoro::Task<std::optional<Ms>> setAudioSources(std::vector<audio::EngineSource> list, int initialIndex,
                                                 Ms initialPosition) override;
  QCoro::Task<void> seek(Ms position, std::optional<int> index) override;
  QCoro::Task<void> play() override;
  QCoro::Task<void> pause() override;
  QCoro::Task<void> stop() override;
  QCoro::Task<void> setVolume(double volume) override;
  double volume() const override { return volumeNow; }
  QCoro::Task<void> setSpeed(double speed) override;
  double speed() const override { return speedNow; }
  QCoro::Task<void> dispose() override;

  bool playing() const override { return playingNow; }
  audio::ProcessingState processingState() const override { return stateNow; }
  std::optional<audio::PlaybackEvent> playbackEvent() const override;
  Ms position() const override;
  std::optional<int> currentIndex() const override { return indexNow; }
  std::vector<audio::EngineSource> sequence() const override { return sources; }
};

}  // namespace vn::test
