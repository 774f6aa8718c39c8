// DecodedAudioChunk: a window's mono 16 kHz samples and the duration they
// cover in whole milliseconds.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace vn::whisperdecoder {

struct DecodedAudioChunk {
  std::vector<float> samples;
  qint64 durationMs = 0;

  // The nearest whole millisecond to count × 1000 / 16000, halves up:
  // 480,000 samples are 30,000 ms and 500 samples 31 ms.
  static qint64 durationOf(std::size_t sampleCount) {
    return static_cast<qint64>((sampleCount * 1000 + 8000) / 16000);
  }

  bool operator==(const DecodedAudioChunk&) const = default;
};

}  // namespace vn::whisperdecoder
