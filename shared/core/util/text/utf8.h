// Strict UTF-8: the shortest encodings of U+0000..U+10FFFF without
// surrogates, as text from outside (bundles, phones) must be before it is
// hashed or compared code point by code point.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vn::text {

// The code point that starts at `at`, and how many bytes it takes; none for
// an overlong form, a surrogate, a value above U+10FFFF, a stray
// continuation byte or a sequence cut short.
struct Utf8CodePoint {
  char32_t value = 0;
  int length = 0;
};
std::optional<Utf8CodePoint> decodeUtf8At(std::string_view text, std::size_t at);

bool isValidUtf8(std::string_view text);

// Code points in valid UTF-8 text (every byte that starts one).
std::size_t utf8CodePointCount(std::string_view text);

// The UTF-8 length of one code point.
int utf8Length(char32_t codePoint);

}  // namespace vn::text
