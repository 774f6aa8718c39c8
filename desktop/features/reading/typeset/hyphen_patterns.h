// The hyphenation pattern text the hyphenator builds its table from.
#pragma once

namespace vn::reader {

// Lower-case letters, digits 1 to 6 and "." for a word edge, one pattern
// after another with a single space between them.
extern const char* const kEnUsHyphenPatterns;

}  // namespace vn::reader
