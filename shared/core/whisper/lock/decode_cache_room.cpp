// The decode cache's room rule.
#include "shared/core/whisper/lock/decode_cache_room.h"

namespace vn::whisperlock {

// Sizes a decode cache from the audio's duration and compares it with the free space; one hour
// needs 115,200,000 + 536,870,912 = 652,070,912 bytes.
qint64 decodeCacheBytesNeeded(qint64 durationMs) {
  return durationMs * kDecodeCacheBytesPerMs + kDecodeCacheReserveBytes;
}

bool hasRoomForDecodeCache(qint64 durationMs, std::optional<qint64> freeBytes) {
  if (!freeBytes || durationMs < 1) return true;
  return *freeBytes >= decodeCacheBytesNeeded(durationMs);
}

}  // namespace vn::whisperlock
