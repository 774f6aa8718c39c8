// A text builder over a caller's fixed buffer that never allocates, so crash
// handlers can format with it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn::bridge {

class FixedText {
 public:
  // Holds at most capacity - 1 bytes; the text is always NUL-terminated.
  FixedText(char* buffer, size_t capacity);

  FixedText& put(const char* text);
  FixedText& put(const char* text, size_t length);
  FixedText& putChar(char c);
  FixedText& putUnsigned(uint64_t value, int minDigits = 1);
  FixedText& putSigned(int64_t value);
  // Lower-case hexadecimal without a prefix, zero-padded to minDigits.
  FixedText& putHex(uint64_t value, int minDigits = 1);
  // A pointer as "0x" + lower-case hex, or "(nil)" for zero.
  FixedText& putPointer(uintptr_t value);

  const char* data() const { return buffer_; }
  size_t size() const { return size_; }
  // Something did not fit and was cut off.
  bool truncated() const { return truncated_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t size_ = 0;
  bool truncated_ = false;
};

// Length of the longest prefix of text (at most maxBytes) that does not end
// inside a UTF-8 sequence.
size_t utf8PrefixLength(const char* text, size_t maxBytes);

}  // namespace vn::bridge
