// Converting 16-bit PCM to float samples.
#include "shared/core/whisper/pcm_samples.h"

#include <cstdint>

namespace vn::whisper {

std::vector<float> pcmFromS16le(const QByteArray& bytes) {
  const qsizetype count = bytes.size() / 2;
  std::vector<float> samples(static_cast<std::size_t>(count));
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  for (qsizetype i = 0; i < count; ++i) {
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
    samples[static_cast<std::size_t>(i)] = static_cast<float>(value) / 32768.0f;
  }
  return samples;
}

}  // namespace vn::whisper
