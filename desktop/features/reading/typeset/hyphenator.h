// English hyphenation by Liang's method over TeX's US patterns and the plain
// format's exception words. Tables are built on first use and kept for the
// life of the process; main thread only.
#pragma once

#include <QString>

#include <vector>

namespace vn::reader {

// Break offsets inside a word's display text, ascending: a break at p splits
// it into characters 0..p-1 and p..end. Words with letters other than ASCII
// among their letters, of 4 letters or fewer, or in capitals get none; a
// leading run of punctuation shifts the points.
std::vector<int> hyphenPoints(const QString& word);

// The size of the tables, for checks.
struct HyphenTableSize {
  int patterns = 0;
  int longestKey = 0;
  int exceptions = 0;
};
HyphenTableSize hyphenTableSize();

}  // namespace vn::reader
