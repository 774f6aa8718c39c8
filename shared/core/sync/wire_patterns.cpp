// Pattern checks written out by hand: they run on every id of every request.
#include "shared/core/sync/wire_patterns.h"

#include "shared/core/sync/wire_errors.h"

#include <cmath>

namespace vn::sync {

namespace {

// Checks digests and ids by length first and then character by character with a shared predicate,
// in one overload for Qt text and one for UTF-8 bytes, and works out the free space a payload
// needs.
bool isLowerHex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isIdChar(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool allOf(QStringView text, bool (*pred)(char32_t)) {
  for (const QChar c : text) {
    if (!pred(c.unicode())) return false;
  }
  return true;
}

bool allOf(std::string_view text, bool (*pred)(char32_t)) {
  for (const char c : text) {
    // In UTF-8 each byte of a non-ASCII character is 128 or above, so it matches neither
    // predicate.
    if (!pred(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

bool isSha256Hex(QStringView text) {
  return text.size() == 64 && allOf(text, isLowerHex);
}
bool isSha256Hex(std::string_view text) { return text.size() == 64 && allOf(text, isLowerHex); }

bool isValidWireId(QStringView text) {
  return !text.isEmpty() && text.size() <= 64 && allOf(text, isIdChar);
}
bool isValidWireId(std::string_view text) {
  return !text.empty() && text.size() <= 64 && allOf(text, isIdChar);
}

qint64 freeSpaceNeededFor(qint64 bytes) {
  if (bytes < 0) throw WireArgumentError(QStringLiteral("bytes"), QStringLiteral("must not be negative"), QString::number(bytes));
  // Rounding up comes before the reserve is added: 1 byte gives 1.1, then 2, and 536870914 in all,
  // while 0 bytes still asks for the whole reserve.
  return static_cast<qint64>(std::ceil(static_cast<double>(bytes) * 1.1)) + kFreeSpaceReserveBytes;
}

}  // namespace vn::sync
