// The velocity estimate.
#include "desktop/features/reader/views/velocity_estimator.h"

#include <algorithm>

namespace vn::reader {

// Keeps the last positions in a ring and fits a line to them. The sums run over time in seconds
// relative to the newest sample, so the slope comes out per second.
void VelocityEstimator::add(std::int64_t timeMs, QPointF position) {
  samples_[size_t(next_)] = {timeMs, position};
  next_ = (next_ + 1) % kSamples;
  count_ = std::min(count_ + 1, kSamples);
}

QPointF VelocityEstimator::velocity() const {
  if (count_ < 2) return {};
  const Sample& newest = samples_[size_t((next_ + kSamples - 1) % kSamples)];
  double n = 0, st = 0, sx = 0, sy = 0, stt = 0, stx = 0, sty = 0;
  for (int i = 0; i < count_; ++i) {
    const Sample& s = samples_[size_t((next_ + kSamples - 1 - i) % kSamples)];
    const double t = double(s.timeMs - newest.timeMs) / 1000.0;
    // Samples are walked from newest to oldest, so the first one too old ends the loop; this needs
    // times added in order.
    if (-t * 1000.0 > double(kWindowMs)) break;
    n += 1;
    st += t;
    sx += s.position.x();
    sy += s.position.y();
    stt += t * t;
    stx += t * s.position.x();
    sty += t * s.position.y();
  }
  const double d = n * stt - st * st;
  if (n < 2 || d <= 1e-12) return {};
  return {(n * stx - st * sx) / d, (n * sty - st * sy) / d};
}

}  // namespace vn::reader
