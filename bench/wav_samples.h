// The samples of a WAV file in the form the engine takes: 16-bit PCM, mono,
// 16 kHz. Anything else is refused with a clear error rather than resampled.
#pragma once

#include <QString>

#include <vector>

namespace vn::bench {

// Throws std::runtime_error naming what the file lacks.
std::vector<float> readWavSamples(const QString& path);

}  // namespace vn::bench
