// Whether a book's whole-file decode cache fits on its volume.
#pragma once

#include <QtGlobal>

#include <optional>

namespace vn::whisperlock {

// The cache's size per millisecond of audio (16 kHz, 16-bit mono) and the
// room kept free beside it (512 MiB).
inline constexpr qint64 kDecodeCacheBytesPerMs = 32;
inline constexpr qint64 kDecodeCacheReserveBytes = 536870912;

// True when the free space is unknown, the duration is below 1, or the free
// bytes are at least duration × 32 + 512 MiB.
bool hasRoomForDecodeCache(qint64 durationMs, std::optional<qint64> freeBytes);

// The bytes a cache of `durationMs` needs with its reserve.
qint64 decodeCacheBytesNeeded(qint64 durationMs);

}  // namespace vn::whisperlock
