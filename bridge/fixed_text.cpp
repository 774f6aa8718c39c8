// Allocation-free text building.
#include "bridge/fixed_text.h"

namespace vn::bridge {

// Builds text in a buffer the caller owns, using plain loops and stack arrays instead of library
// formatting. The number and pointer writers turn their value into characters and pass them to the
// length-taking put, which alone checks the space, advances the size and raises the truncation
// flag. Calls return the builder so they can be chained, and the flag is read once at the end.
FixedText::FixedText(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {
  if (capacity_ > 0) buffer_[0] = '\0';
}

FixedText& FixedText::put(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // One byte is kept back for the terminator: with capacity 4, "abcdef" is stored as "abc" and
    // marked truncated.
    if (size_ + 1 >= capacity_) {
      truncated_ = true;
      break;
    }
    buffer_[size_++] = text[i];
  }
  if (capacity_ > 0) buffer_[size_] = '\0';
  return *this;
}

FixedText& FixedText::put(const char* text) {
  size_t length = 0;
  // A null text adds nothing and is not an error.
  if (text != nullptr) {
    while (text[length] != '\0') ++length;
  }
  return put(text, length);
}

FixedText& FixedText::putChar(char c) { return put(&c, 1); }

// Digits come out lowest first and are reversed before output. Zero still yields one digit, and 20
// digits hold the largest 64-bit value; 7 with minDigits 3 gives "007".
FixedText& FixedText::putUnsigned(uint64_t value, int minDigits) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && n < 20);
  while (n < minDigits && n < 20) digits[n++] = '0';
  char ordered[24];
  for (int i = 0; i < n; ++i) ordered[i] = digits[n - 1 - i];
  return put(ordered, static_cast<size_t>(n));
}

FixedText& FixedText::putSigned(int64_t value) {
  if (value < 0) {
    putChar('-');
    // Negating in unsigned arithmetic keeps the smallest int64_t from overflowing.
    return putUnsigned(static_cast<uint64_t>(0) - static_cast<uint64_t>(value));
  }
  return putUnsigned(static_cast<uint64_t>(value));
}

FixedText& FixedText::putHex(uint64_t value, int minDigits) {
  constexpr char kHex[] = "0123456789abcdef";
  char digits[20];
  int n = 0;
  do {
    digits[n++] = kHex[value & 0xf];
    value >>= 4;
  } while (value != 0 && n < 16);
  while (n < minDigits && n < 16) digits[n++] = '0';
  char ordered[20];
  for (int i = 0; i < n; ++i) ordered[i] = digits[n - 1 - i];
  return put(ordered, static_cast<size_t>(n));
}

FixedText& FixedText::putPointer(uintptr_t value) {
  if (value == 0) return put("(nil)");
  put("0x");
  return putHex(value);
}

// The byte just past the limit is read too. For "a" plus a two-byte character and maxBytes 2,
// text[2] is a continuation byte, so the cut moves back to 1.
size_t utf8PrefixLength(const char* text, size_t maxBytes) {
  size_t length = 0;
  while (length < maxBytes && text[length] != '\0') ++length;
  if (text[length] == '\0') return length;
  // Cut before a continuation run and the lead byte it belongs to.
  size_t cut = length;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace vn::bridge
