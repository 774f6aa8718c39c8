// The listening recorder's published state and its two pure rules: how much
// listening a sample credits, and when a pause has ended its session.
#pragma once

#include <QString>

#include <optional>

namespace vn::analytics {

// Credited listening from which a session counts as meaningful.
inline constexpr qint64 kMeaningfulSessionMs = 150'000;
// A pause this long ends its session at the moment of the pause.
inline constexpr qint64 kPauseGapMs = 600'000;

struct SessionState {
  std::optional<QString> sessionId;
  std::optional<QString> bookId;
  std::optional<QString> title;  // as the player session had it at the start
  qint64 playedMs = 0;           // listening credited so far
  bool thresholdReached = false; // playedMs reached kMeaningfulSessionMs
  qint64 startPositionMs = 0;
  qint64 durationMs = 0;         // of the book at the start
  qint64 pauseCount = 0;
  qint64 seekBackCount = 0;
  qint64 readAlongMs = 0;        // wall time with the read-along text shown, in the foreground
  double speed = 1.0;
  qint64 coverMs = 0;            // wall time otherwise
  qint64 lyricsMs = 0;           // the same measure as readAlongMs
  int startChapterIndex = 0;     // the chapter holding startPositionMs; 0 without chapters
  bool operator==(const SessionState&) const = default;
};

// The listening a sample credits: the position's advance, or the wall time
// at the speed when the position went back or ran ahead by more than 2 s,
// never more than five times the wall time nor less than 0.
qint64 creditedPlayedMs(qint64 previousPositionMs, qint64 positionMs, qint64 wallMs, double speed);

// Whether a pause at `pausedAtMs` has lasted kPauseGapMs by `nowMs`.
bool pauseGapElapsed(qint64 pausedAtMs, qint64 nowMs);

}  // namespace vn::analytics
