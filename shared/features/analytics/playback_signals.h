// PlaybackSignals: playback as the listening recorder reads it (playing or
// not, the phase, the speed, the position on the book's timeline) and the
// seek jumps, moves of the position that normal playback cannot explain.
// PlayerPlaybackSignals is the one implementation, over the app's player.
#pragma once

#include "shared/core/audio/audio_player.h"
#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/services/registry.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace vn::analytics {

class SessionClock;

enum class PlaybackPhase { idle, loading, playing, paused, completed };

struct SeekJump {
  qint64 fromMs = 0;  // where normal playback would have been
  qint64 toMs = 0;    // where the player reported
  // "SeekJump(<from> -> <to>)"
  QString toString() const;
  bool operator==(const SeekJump&) const = default;
};

PlaybackPhase phaseFor(bool playing, audio::ProcessingState state);

// The book position of a position inside the current source: the source
// position itself without a timeline or for one file; through the chapter
// marks of an embedded timeline; for separate files, the chapter of the
// source index (absent as 0, clamped into the chapter list).
qint64 bookPositionMs(std::optional<int> sourceIndex, qint64 sourceMs, const audio::ChapterTimeline* timeline);

// Predicts where playback should be from the last observation and reports a
// move of more than 2 s either way.
class SeekJumpDetector {
 public:
  static constexpr qint64 kThresholdMs = 2'000;
  std::optional<SeekJump> onEvent(bool playing, qint64 atMs, qint64 positionMs, double speed);
  // Forgets the last position and time; keeps the playing flag and speed.
  void reset();

 private:
  std::optional<qint64> lastPositionMs_;
  std::optional<qint64> lastUpdateMs_;
  bool lastPlaying_ = false;
  double lastSpeed_ = 1.0;
};

class PlaybackSignals : public QObject {
  Q_OBJECT
 public:
  virtual bool isPlaying() const = 0;
  virtual std::optional<PlaybackPhase> phase() const = 0;
  virtual double currentSpeed() const = 0;
  virtual qint64 positionMs() const = 0;
  // A new timeline also forgets the jump detector's past.
  virtual void setTimeline(std::optional<audio::ChapterTimeline> timeline) = 0;

 signals:
  // Playing and ready or buffering; repeats removed.
  void playingChanged(bool playing);
  void speedChanged(double speed);
  void sourceIndexChanged(std::optional<int> index);
  void jumped(vn::analytics::SeekJump jump);
};

class PlayerPlaybackSignals final : public PlaybackSignals {
  Q_OBJECT
 public:
  PlayerPlaybackSignals(std::shared_ptr<audio::AudioPlayer> player, std::shared_ptr<SessionClock> clock);
  bool isPlaying() const override;
  std::optional<PlaybackPhase> phase() const override;
  double currentSpeed() const override;
  qint64 positionMs() const override;
  void setTimeline(std::optional<audio::ChapterTimeline> timeline) override;

 private:
  void onEvent(const audio::PlaybackEvent& event);

  std::shared_ptr<audio::AudioPlayer> player_;
  std::shared_ptr<SessionClock> clock_;
  SeekJumpDetector detector_;
  std::optional<audio::ChapterTimeline> timeline_;
  std::optional<bool> lastPlaying_;
};

// Over audioPlayerProvider; follows the ready book of the player session.
extern const services::Provider<std::shared_ptr<PlaybackSignals>> playbackSignalsProvider;

}  // namespace vn::analytics
