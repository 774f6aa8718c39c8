// Playback playback over the app's player, and the seek-jump detector.
#include "shared/features/analytics/playback_signals.h"

#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/features/analytics/session_clock.h"

#include <cmath>
#include <tuple>
#include <vector>

namespace vn::analytics {

using audio::ProcessingState;

namespace {

// Turns the player's streams into signals about the book: playing or not, speed, source index and
// jumps. Source positions become book positions through a chapter timeline that the provider
// renews from the player session. The detector predicts the position from the last event, its
// speed and the time since, and reports a jump when the actual one is too far off. Its baseline
// has to be dropped when the timeline or the loaded source changes, which setTimeline and onEvent
// do.
double usableSpeed(double speed) { return std::isfinite(speed) && speed > 0 ? speed : 1.0; }

// Buffering counts as playing, so a short stall does not look like a pause.
bool playingAndReady(const audio::PlayerState& state) {
  return state.playing &&
         (state.processingState == ProcessingState::ready || state.processingState == ProcessingState::buffering);
}

}  // namespace

QString SeekJump::toString() const {
  return QStringLiteral("SeekJump(%1 -> %2)").arg(fromMs).arg(toMs);
}

// The playing flag matters just for ready and buffering: a player still set to play after the end
// yields completed.
PlaybackPhase phaseFor(bool playing, ProcessingState state) {
  switch (state) {
    case ProcessingState::idle:
      return PlaybackPhase::idle;
    case ProcessingState::loading:
      return PlaybackPhase::loading;
    case ProcessingState::completed:
      return PlaybackPhase::completed;
    case ProcessingState::ready:
    case ProcessingState::buffering:
      break;
  }
  return playing ? PlaybackPhase::playing : PlaybackPhase::paused;
}

// Without a timeline or chapters, and for a single file, the source position is passed on as it
// is. Separate files need the index to find the chapter, and a missing index counts as 0.
qint64 bookPositionMs(std::optional<int> sourceIndex, qint64 sourceMs, const audio::ChapterTimeline* timeline) {
  if (!timeline || timeline->chapters().empty()) return sourceMs;
  switch (timeline->topology()) {
    case audio::AudioTopology::embeddedTimeline: {
      const int chapter = timeline->chapterForSourcePosition(sourceMs);
      return timeline->globalPositionForChapter(chapter, timeline->localPositionForSource(chapter, sourceMs));
    }
    case audio::AudioTopology::singleFile:
      return sourceMs;
    case audio::AudioTopology::separateFiles:
      return timeline->globalPositionForChapter(timeline->clampOrdinal(sourceIndex.value_or(0)), sourceMs);
  }
  return sourceMs;
}

// The first call after a reset just sets the baseline. Example: 10000 ms while playing at speed
// 1.5, then an event 2000 ms later, gives an expected 13000; a position more than kThresholdMs
// away from it, forwards or back, is a jump from 13000.
std::optional<SeekJump> SeekJumpDetector::onEvent(bool playing, qint64 atMs, qint64 positionMs, double speed) {
  std::optional<SeekJump> jump;
  if (lastPositionMs_ && lastUpdateMs_) {
    const qint64 elapsed = atMs - *lastUpdateMs_;
    // Uses the state and speed of the previous event, which held during the interval. A pause or a
    // clock set back predicts no advance.
    const qint64 advance =
        lastPlaying_ && elapsed > 0 ? static_cast<qint64>(std::llround(static_cast<double>(elapsed) * lastSpeed_)) : 0;
    const qint64 expected = *lastPositionMs_ + advance;
    if (std::llabs(positionMs - expected) > kThresholdMs) jump = SeekJump{expected, positionMs};
  }
  // The actual position becomes the baseline even after a jump, so one seek is reported once.
  lastPositionMs_ = positionMs;
  lastUpdateMs_ = atMs;
  lastPlaying_ = playing;
  lastSpeed_ = usableSpeed(speed);
  return jump;
}

// The other two fields can stay: they are read just when both optionals are set, and onEvent
// writes all four together.
void SeekJumpDetector::reset() {
  lastPositionMs_.reset();
  lastUpdateMs_.reset();
}

PlayerPlaybackSignals::PlayerPlaybackSignals(std::shared_ptr<audio::AudioPlayer> player,
                                             std::shared_ptr<SessionClock> clock)
    : player_(std::move(player)), clock_(std::move(clock)) {
  QObject::connect(player_->playerStateStream().get(), &services::StreamSignals::updated, this, [this] {
    const auto& latest = player_->playerStateStream()->latest();
    if (!latest.value) return;
    const bool now = playingAndReady(*latest.value);
    if (lastPlaying_ == now) return;
    lastPlaying_ = now;
    emit playingChanged(now);
  });
  QObject::connect(player_->speedStream().get(), &services::StreamSignals::updated, this, [this] {
    const auto& latest = player_->speedStream()->latest();
    if (latest.value) emit speedChanged(*latest.value);
  });
  QObject::connect(player_->currentIndexStream().get(), &services::StreamSignals::updated, this, [this] {
    const auto& latest = player_->currentIndexStream()->latest();
    if (latest.value) emit sourceIndexChanged(*latest.value);
  });
  // Errors of the event stream carry no position; they are left alone.
  QObject::connect(player_->playbackEventStream().get(), &services::StreamSignals::updated, this, [this] {
    const auto& latest = player_->playbackEventStream()->latest();
    if (latest.value && !latest.hasError()) onEvent(*latest.value);
  });
  lastPlaying_ = isPlaying();
}

bool PlayerPlaybackSignals::isPlaying() const {
  return playingAndReady({player_->playing(), player_->processingState()});
}

std::optional<PlaybackPhase> PlayerPlaybackSignals::phase() const {
  return phaseFor(player_->playing(), player_->processingState());
}

double PlayerPlaybackSignals::currentSpeed() const { return player_->speed(); }

qint64 PlayerPlaybackSignals::positionMs() const {
  return bookPositionMs(player_->currentIndex(), player_->position().count(), timeline_ ? &*timeline_ : nullptr);
}

// Positions under the old and the new timeline can't be compared; without the reset the next event
// could look like a jump.
void PlayerPlaybackSignals::setTimeline(std::optional<audio::ChapterTimeline> timeline) {
  timeline_ = std::move(timeline);
  detector_.reset();
}

void PlayerPlaybackSignals::onEvent(const audio::PlaybackEvent& event) {
  // Positions reported while idle or loading don't continue the earlier ones, so the next usable
  // event starts a new baseline.
  if (event.processingState == ProcessingState::idle || event.processingState == ProcessingState::loading) {
    detector_.reset();
    return;
  }
  const qint64 position =
      bookPositionMs(event.currentIndex, event.updatePosition.count(), timeline_ ? &*timeline_ : nullptr);
  // Buffering plays nothing, so it predicts no advance.
  const bool playing = player_->playing() && event.processingState == ProcessingState::ready;
  if (auto jump = detector_.onEvent(playing, clock_->nowMs(), position, player_->speed())) emit jumped(*jump);
}

const services::Provider<std::shared_ptr<PlaybackSignals>> playbackSignalsProvider{
    "playbackSignalsProvider", [](services::Ref& ref) -> std::shared_ptr<PlaybackSignals> {
      auto playback = std::make_shared<PlayerPlaybackSignals>(ref.watch(audio::audioPlayerProvider),
                                                             ref.read(sessionClockProvider));
      auto session = ref.registry().notifier(player::playerSessionProvider);
      // Only a change of book, chapters, duration, readiness or layout counts,
      // not the position updates the session publishes while it plays.
      using Followed = std::tuple<std::optional<QString>, std::vector<db::BookChapter>, qint64, bool, audio::AudioTopology>;
      auto last = std::make_shared<std::optional<Followed>>();
      auto follow = [raw = playback.get(), last](const player::PlayerSessionState& state) {
        Followed now{state.bookId, state.chapters, state.durationMs, state.ready, state.topology};
        if (*last == now) return;
        *last = std::move(now);
        // The old timeline stays while the session isn't ready; becoming ready again differs from
        // last and sets it anew.
        if (!state.ready || !state.bookId) return;
        if (state.chapters.empty()) {
          raw->setTimeline(std::nullopt);
          return;
        }
        raw->setTimeline(audio::ChapterTimeline(state.topology, state.chapters, state.durationMs));
      };
      // The signal reports later changes, so the current state is applied by hand.
      follow(session->state());
      // With playback as context the connection ends with it, so raw isn't used after playback is
      // gone. The weak pointer keeps the session's own connection from holding the session alive.
      QObject::connect(session.get(), &services::NotifierBase::changed, playback.get(),
                       [follow, weak = std::weak_ptr(session)] {
                         if (auto s = weak.lock()) follow(s->state());
                       });
      return playback;
    }};

}  // namespace vn::analytics
