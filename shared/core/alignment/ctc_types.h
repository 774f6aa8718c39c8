// The values CTC decoding works on: per-frame log-probabilities over the 32
// labels of the wav2vec2 Base 960h vocabulary, and the timed words it gives.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vn::alignment {

// One row of at least 32 natural-log probabilities per frame, indexed by label.
using Emissions = std::vector<std::vector<double>>;

// One timed word on the book timeline.
struct CtcWordTiming {
  QString text;            // lower case
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  double confidence = 0;   // in [0, 1]
  bool operator==(const CtcWordTiming&) const = default;
};

// The label ids of a text and its characters, one per id ("|" separates words).
struct CtcTarget {
  std::vector<int> ids;
  QString characters;
  bool operator==(const CtcTarget&) const = default;
};

}  // namespace vn::alignment
