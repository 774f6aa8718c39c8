// Word records to crew words.
#include "shared/core/whisper/crew/chunk_words.h"

#include <QRegularExpression>

namespace vn::whisper {

bool isWhisperSpecialToken(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^\\[_?[A-Z]+(_[A-Z0-9]+)*_?\\]$"));
  return pattern.match(text).hasMatch();
}

std::vector<PieceWord> mapChunkWords(const std::vector<VnWordRecord>& records, qint64 startMs) {
  std::vector<PieceWord> words;
  words.reserve(records.size());
  for (const VnWordRecord& record : records) {
    const QString text = record.text.trimmed();
    if (text.isEmpty() || isWhisperSpecialToken(text)) continue;
    words.push_back({text, startMs + record.startMs, startMs + record.endMs, record.prob});
  }
  return words;
}

}  // namespace vn::whisper
