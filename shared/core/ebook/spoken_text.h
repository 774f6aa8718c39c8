// The spoken form of printed e-book text: lower-case spoken words ("mister",
// "one thousand nine hundred eighty four") that keep the range of the printed
// word they came from, and the way back from timed spoken words to timed
// printed words.
#pragma once

#include "shared/core/ebook/ebook_document.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace vn::ebook {

// One spoken word and the printed word's [start, end) in UTF-16 code units
// of the tokenized text; the spoken words of one printed word share them.
struct SpokenTextToken {
  QString word;
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const SpokenTextToken&) const = default;
};

// The spoken words of a printed text, in text order. Only ASCII letters
// (with one inner apostrophe and an optional full stop) and ASCII digits
// (with comma groups of three) make words.
std::vector<SpokenTextToken> ebookSpokenTokens(const QString& text);

// One timed spoken word as the alignment assembles them: the block index,
// the printed word's display range in that block's text, and its timing.
struct EbookWordMap {
  std::int64_t block = 0;
  QString word;
  std::int64_t displayStart = 0;
  std::int64_t displayEnd = 0;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  double confidence = 0;
  bool estimated = false;
  bool operator==(const EbookWordMap&) const = default;
};

// Joins the timed spoken words of each printed word (consecutive maps with
// the same block and display range) into one map carrying the printed text,
// the first start, the last end and the lowest confidence. A printed word is
// kept only when all its spoken words are there, in order, each with a
// start before its end and none starting before the previous one ends.
std::vector<EbookWordMap> mergeEbookDisplayWords(const EbookDocument& document, const std::vector<EbookWordMap>& words);

}  // namespace vn::ebook
