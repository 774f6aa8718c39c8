// The two patterns every record of the protocol checks, and the free-space
// margin that imports, exports and uploads demand.
#pragma once

#include <QString>

#include <string_view>

namespace vn::sync {

// "^[0-9a-f]{64}$": a SHA-256 in lowercase hex; uppercase is refused.
bool isSha256Hex(QStringView text);
bool isSha256Hex(std::string_view text);

// "^[A-Za-z0-9_-]{1,64}$": every id that crosses the wire or names a file.
// It is the gate for any id that becomes part of a path.
bool isValidWireId(QStringView text);
bool isValidWireId(std::string_view text);

// The free space that must be there before `bytes` of payload are written:
// ceiling(bytes × 1.1) + 512 MiB. Throws WireArgumentError ("bytes", "must not
// be negative") for a negative count.
qint64 freeSpaceNeededFor(qint64 bytes);

inline constexpr qint64 kFreeSpaceReserveBytes = 536'870'912;

}  // namespace vn::sync
