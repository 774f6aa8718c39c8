// Word records to crew words.
#include "shared/core/whisper/crew/chunk_words.h"

#include "shared/core/ebook/word_timing.h"

namespace vn::whisper {

// Trims each record's text, skips blanks and special tokens, and shifts the times by startMs: a
// record from 200 to 450 with startMs 30000 becomes 30200 to 30450.
std::vector<PieceWord> mapChunkWords(const std::vector<VnWordRecord>& records, qint64 startMs) {
  std::vector<PieceWord> words;
  words.reserve(records.size());
  for (const VnWordRecord& record : records) {
    const QString text = record.text.trimmed();
    if (text.isEmpty() || ebook::isSpecialToken(text)) continue;
    words.push_back({text, startMs + record.startMs, startMs + record.endMs, record.prob});
  }
  return words;
}

}  // namespace vn::whisper
