// Speed estimates and the remaining-time text.
#include "desktop/features/transcription/speed_estimate.h"

#include <cmath>

namespace vn::transcription {

// Turns a length of audio and a speed into an expected duration, and a duration into rounded text.
// Testing !(speed > 0) also catches NaN, so the division never sees it.
std::chrono::microseconds SpeedEstimate::timeFor(std::chrono::microseconds audio) const {
  if (!(speed > 0)) return std::chrono::microseconds{0};
  return std::chrono::microseconds{std::llround(double(audio.count()) / speed)};
}

QString formatEta(std::chrono::microseconds duration) {
  const double seconds = double(duration.count()) / 1e6;
  if (seconds < 60) return QStringLiteral("under a minute");
  qint64 minutes = std::llround(seconds / 60);
  if (minutes > 119) {
    // 128 minutes become 135, shown as "about 2 h 15 min".
    minutes = std::llround(double(minutes) / 15) * 15;
  } else if (minutes > 9) {
    minutes = std::llround(double(minutes) / 5) * 5;
  }
  // Tested after rounding: 58 minutes become 60 and read "about 1 h".
  if (minutes < 60) return "about " + QString::number(minutes) + " min";
  const qint64 hours = minutes / 60;
  const qint64 rest = minutes % 60;
  if (rest == 0) return "about " + QString::number(hours) + " h";
  return "about " + QString::number(hours) + " h " + QString::number(rest) + " min";
}

}  // namespace vn::transcription
