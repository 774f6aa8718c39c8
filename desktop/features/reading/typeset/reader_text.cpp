// The reader's word list from transcript lines.
#include "desktop/features/reading/typeset/reader_text.h"

#include "desktop/features/reading/typeset/paragraphs.h"

namespace vn::reader {

// Flattens the lines before splitting them, so paragraphs and split words can cross line
// boundaries, then takes display texts and timings from the same joined list to keep their indexes
// equal.
ReaderText ReaderText::fromLines(const transcriptlines::TranscriptLines& lines) {
  Words all;
  for (const transcriptlines::TranscriptLine& line : lines) all.insert(all.end(), line.words.begin(), line.words.end());
  ParagraphSplit split = buildParagraphs(all);
  QStringList trimmed;
  trimmed.reserve(qsizetype(split.words.size()));
  for (const ebook::WordTiming& w : split.words) trimmed.push_back(w.word.trimmed());
  return ReaderText{typographicWords(trimmed), std::move(split.words), std::move(split.starts)};
}

// Binary search that needs ascending start times. With starts at 0, 400 and 900 ms, 500 ms gives
// word 1; among equal starts the last wins.
int ReaderText::wordAt(std::chrono::microseconds t) const {
  int lo = 0;
  int hi = int(timings.size()) - 1;
  while (hi >= lo) {
    const int mid = (lo + hi) / 2;
    if (t < std::chrono::microseconds(timings[size_t(mid)].start)) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return lo - 1;
}

int ReaderText::paragraphEnd(int paragraph) const {
  if (paragraph + 1 < paragraphCount()) return paragraphStarts[size_t(paragraph) + 1];
  return wordCount();
}

}  // namespace vn::reader
