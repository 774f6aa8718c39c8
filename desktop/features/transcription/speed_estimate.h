// How fast transcription is expected to go on this computer, where that
// figure comes from, and the rounded "about …" text of a remaining time.
#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace vn::transcription {

// thisRun: measured on the running job; benchmark: the saved speed test;
// typical: the catalogue's figure for a computer like this.
enum class SpeedSource { thisRun, benchmark, typical };

struct SpeedEstimate {
  double speed = 0;  // seconds of audio per second
  SpeedSource source = SpeedSource::typical;
  std::optional<QString> label;  // where it was measured

  bool operator==(const SpeedEstimate&) const = default;

  // The time `audio` takes at this speed, to whole microseconds; zero for a
  // speed that is not above 0.
  std::chrono::microseconds timeFor(std::chrono::microseconds audio) const;
};

// "under a minute" below 60 s; else rounded minutes (to 5 above 9 minutes,
// to 15 above 119) as "about 7 min", "about 2 h" or "about 1 h 5 min".
QString formatEta(std::chrono::microseconds duration);

}  // namespace vn::transcription
