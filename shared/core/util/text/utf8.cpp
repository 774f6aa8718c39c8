// Strict UTF-8 decoding.
#include "shared/core/util/text/utf8.h"

namespace vn::text {

// Decodes one sequence in three steps: the lead byte fixes the length and the smallest value
// allowed, each continuation byte adds six bits, and the result is then checked for range.
// isValidUtf8 walks a text with it, while utf8CodePointCount only counts bytes and relies on its
// input being valid.
std::optional<Utf8CodePoint> decodeUtf8At(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return Utf8CodePoint{lead, 1};
  int length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  // Cannot wrap, since at is below the size here.
  if (text.size() - at < std::size_t(length)) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(at + std::size_t(i));
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  // E0 9F BF decodes to 0x7FF, below the 0x800 of three bytes, so it is refused as overlong; ED A0
  // 80 gives the surrogate 0xD800.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return Utf8CodePoint{value, length};
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // ASCII, most of any text here, is valid byte by byte.
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const auto cp = decodeUtf8At(text, at);
    if (!cp) return false;
    at += std::size_t(cp->length);
  }
  return true;
}

std::size_t utf8CodePointCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

int utf8Length(char32_t codePoint) {
  if (codePoint < 0x80) return 1;
  if (codePoint < 0x800) return 2;
  if (codePoint < 0x10000) return 3;
  return 4;
}

}  // namespace vn::text
