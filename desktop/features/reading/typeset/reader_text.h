// ReaderText: a chapter's transcript lines as the reader's word list, with the
// display text and timing of each word and the paragraph starts.
#pragma once

#include "shared/core/ebook/word_timing.h"
#include "shared/core/transcripts/lines/transcript_lines.h"

#include <QStringList>

#include <chrono>
#include <vector>

namespace vn::reader {

struct ReaderText {
  QStringList words;                       // display texts
  std::vector<ebook::WordTiming> timings;  // same length, in transcript order
  std::vector<int> paragraphStarts;        // ascending; 0 first whenever there is a word

  bool operator==(const ReaderText&) const = default;

  static ReaderText fromLines(const transcriptlines::TranscriptLines& lines);

  int wordCount() const { return int(words.size()); }
  int paragraphCount() const { return int(paragraphStarts.size()); }
  // The last word whose start is at or before `t`, or -1 (before the first
  // word, and for an empty text).
  int wordAt(std::chrono::microseconds t) const;
  // Just past the paragraph's last word.
  int paragraphEnd(int paragraph) const;
};

}  // namespace vn::reader
