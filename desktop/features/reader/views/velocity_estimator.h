// The pointer's velocity during a drag, in px/s: a least-squares line through
// the recent timed positions (room for 20, those of the last 100 ms).
#pragma once

#include <QPointF>

#include <array>
#include <cstdint>

namespace vn::reader {

class VelocityEstimator {
 public:
  static constexpr int kSamples = 20;
  static constexpr std::int64_t kWindowMs = 100;

  void reset() { count_ = 0; }
  void add(std::int64_t timeMs, QPointF position);
  // Zero with fewer than two samples in the window or none apart in time.
  QPointF velocity() const;

 private:
  struct Sample {
    std::int64_t timeMs;
    QPointF position;
  };
  std::array<Sample, kSamples> samples_{};
  int next_ = 0;
  int count_ = 0;
};

}  // namespace vn::reader
