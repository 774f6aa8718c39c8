// Slicing-by-8 CRC-32 and progress throttling.
#include "shared/core/sync/bundle/crc32.h"

#include <array>
#include <cstring>

namespace vn::sync {

namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

Tables buildTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    // For i = 128 seven plain shifts leave 1, and the eighth step gives 0xEDB88320, so t[0][128]
    // is the polynomial itself.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    // Each further table advances the previous one's entry by one zero byte.
    for (std::size_t j = 0; j < 256; ++j) t[k][j] = (t[k - 1][j] >> 8) ^ t[0][t[k - 1][j] & 0xFF];
  }
  return t;
}

const Tables& tables() {
  static const Tables kTables = buildTables();
  return kTables;
}

}  // namespace

void Crc32::add(const char* data, std::size_t length) {
  const Tables& t = tables();
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::uint32_t crc = register_;
  while (length >= 8) {
    // The four bytes are joined low byte first whatever the host's byte order. Byte 0 has seven
    // more bytes behind it and so uses table 7, while byte 7 uses table 0.
    const std::uint32_t low = crc ^ (std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                     std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][bytes[4]] ^
          t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    bytes += 8;
    length -= 8;
  }
  while (length-- > 0) crc = t[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
  register_ = crc;
}

std::uint32_t crc32Of(const char* data, std::size_t length) {
  Crc32 crc;
  crc.add(data, length);
  return crc.value();
}

void BundleByteProgress::add(qint64 count) {
  done_ += count;
  if (last_ && *last_ >= done_) return;
  // With a 10 MiB total fed in 1 MiB steps, reports come at 4, 8 and 10 MiB; the last is let
  // through because it equals the total.
  if (done_ != total_ && done_ - last_.value_or(0) < kStepBytes) return;
  report(done_);
}

void BundleByteProgress::finish() {
  if (last_ && *last_ >= total_) return;
  report(total_);
}

void BundleByteProgress::report(qint64 value) {
  last_ = value;
  if (callback_) callback_(value, total_);
}

}  // namespace vn::sync
