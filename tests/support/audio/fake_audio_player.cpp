// The scripted engine player.
#include "tests/support/audio/fake_audio_player.h"

#include <algorithm>

namespace vn::test {

using audio::ProcessingState;

// Plays the part of an audio engine by keeping its state in plain fields and sending it to the
// streams on request. Loading, play, pause and stop change the fields and then publish them all,
// while volume and speed publish just their own value. A seek goes through the replaceable onSeek
// hook set here, which moves the position without publishing. Scripted errors are thrown inside
// coroutines, so they reach the caller when the task is awaited.
FakeAudioPlayer::FakeAudioPlayer() {
  onSeek = [](FakeAudioPlayer& self, Ms target, std::optional<int> index) {
    self.positionNow = target;
    if (index) self.indexNow = index;
  };
}

// Reads positionNow directly, not through position(), so publishing neither counts as a reading
// nor sets off readFailure.
void FakeAudioPlayer::publish() {
  publishPlayerState({playingNow, stateNow});
  publishPlaybackEvent({stateNow, positionNow, durationNow, indexNow});
  publishCurrentIndex(indexNow);
  publishPosition(positionNow);
}

std::optional<audio::PlaybackEvent> FakeAudioPlayer::playbackEvent() const {
  if (!hasEvent) return std::nullopt;
  // Goes through position(), so asking for an event counts as a reading and can throw the scripted
  // error.
  return audio::PlaybackEvent{stateNow, position(), durationNow, indexNow};
}

FakeAudioPlayer::Ms FakeAudioPlayer::position() const {
  // Counted before the hook is asked, so the first reading is number 1 and a failed one still uses
  // up its number.
  const int read = ++positionReads;
  if (readFailure) {
    if (auto error = readFailure(read)) std::rethrow_exception(error);
  }
  return positionNow;
}

namespace {

// Records the call, takes `list` from `index` at `position`, tells it, and
// waits on the test's hook before the duration is answered.
QCoro::Task<std::optional<FakeAudioPlayer::Ms>> takeSources(FakeAudioPlayer& player, const char* call,
                                                            std::vector<audio::EngineSource> list, int index,
                                                            FakeAudioPlayer::Ms position) {
  player.calls.push_back(call);
  player.sources = std::move(list);
  player.indexNow = index;
  player.positionNow = position;
  player.stateNow = ProcessingState::ready;
  // Listeners see the new sources as ready while the call itself may still be held by the hook.
  player.publish();
  if (player.whileSettingSources) {
    // A copy keeps the hook's captures alive while a test swaps the hook out
    // during the wait.
    const auto hook = player.whileSettingSources;
    QCoro::Task<void> waiting = hook(player);
    co_await std::move(waiting);
  }
  // Read after the wait, so the hook can set the duration that the call answers with.
  co_return player.durationNow;
}

}  // namespace

QCoro::Task<std::optional<FakeAudioPlayer::Ms>> FakeAudioPlayer::setAudioSource(audio::EngineSource source,
                                                                           Ms initialPosition) {
  std::vector<audio::EngineSource> list;
  list.push_back(std::move(source));
  return takeSources(*this, "setAudioSource", std::move(list), 0, initialPosition);
}

QCoro::Task<std::optional<FakeAudioPlayer::Ms>> FakeAudioPlayer::setAudioSources(std::vector<audio::EngineSource> list,
                                                                            int initialIndex, Ms initialPosition) {
  return takeSources(*this, "setAudioSources", std::move(list), initialIndex, initialPosition);
}

QCoro::Task<void> FakeAudioPlayer::seek(Ms position, std::optional<int> index) {
  // Recorded before the failure check, so the size is this call's number. A failing seek stays in
  // the list but leaves the position alone.
  seeks.emplace_back(position, index);
  if (seekFailure) {
    if (auto error = seekFailure(static_cast<int>(seeks.size()))) std::rethrow_exception(error);
  }
  // onSeek must hold a function, since calling an empty std::function throws.
  onSeek(*this, position, index);
  co_return;
}

QCoro::Task<void> FakeAudioPlayer::play() {
  calls.push_back("play");
  // A failed play is recorded, but playingNow stays as it was and nothing is published.
  if (playFailure) std::rethrow_exception(playFailure);
  playingNow = true;
  publish();
  co_return;
}

QCoro::Task<void> FakeAudioPlayer::pause() {
  calls.push_back("pause");
  playingNow = false;
  publish();
  co_return;
}

QCoro::Task<void> FakeAudioPlayer::setVolume(double volume) {
  calls.push_back("setVolume");
  volumeNow = std::clamp(volume, 0.0, kMaxVolume);
  // Keeps the clamped value, so a request for -0.5 is recorded as 0.
  volumes.push_back(volumeNow);
  publishVolume(volumeNow);
  co_return;
}

QCoro::Task<void> FakeAudioPlayer::setSpeed(double speed) {
  calls.push_back("setSpeed");
  speedNow = speed;
  speeds.push_back(speed);
  publishSpeed(speed);
  co_return;
}

QCoro::Task<void> FakeAudioPlayer::stop() {
  calls.push_back("stop");
  playingNow = false;
  stateNow = ProcessingState::idle;
  sources.clear();
  // Reset before publishing, so the event carries no index. Position and duration keep their last
  // values.
  indexNow.reset();
  publish();
  co_return;
}

QCoro::Task<void> FakeAudioPlayer::dispose() {
  calls.push_back("dispose");
  co_return;
}

}  // namespace vn::test
