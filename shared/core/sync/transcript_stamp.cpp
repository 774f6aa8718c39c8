// Building transcript stamps.
#include "shared/core/sync/transcript_stamp.h"

#include "shared/core/ebook/word_timing.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/wire_fields.h"

#include <nlohmann/json.hpp>

namespace vn::sync {

// "Hi" at 1200 is stored as Hi, a zero byte, 1200 and a byte 1. Without the zero byte, "a1" at 2
// and "a" at 12 would both give a12.
void WordStampText::add(QByteArrayView utf8Word, qint64 startMs) {
  text_.append(utf8Word);
  text_.append('\0');
  text_.append(QByteArray::number(startMs));
  text_.append('\x01');
  ++count_;
}

QString WordStampText::stamp() const {
  const QByteArray whole = QByteArray::number(count_) + '|' + text_;
  // Keeps the first 16 hex digits, that is 64 bits of the SHA-256.
  return storage::sha256Hex(QByteArrayView(whole)).left(16);
}

std::optional<TranscriptStamp> bundleTranscriptStamp(const nlohmann::ordered_json& transcript,
                                                     std::optional<int> words) {
  const int limit = words.value_or(kTranscriptStampWords);
  if (limit <= 0 || !transcript.is_array()) return std::nullopt;
  WordStampText text;
  for (const auto& line : transcript) {
    // Reading stops once enough words are counted, so later lines are not checked and do not
    // affect the stamp.
    if (text.count() == limit) break;
    if (!line.is_array()) return std::nullopt;
    for (const auto& word : line) {
      if (text.count() == limit) break;
      if (!word.is_object()) return std::nullopt;
      const auto w = word.find("w");
      const auto s = word.find("s");
      if (w == word.end() || !w->is_string() || s == word.end()) return std::nullopt;
      const auto start = integralJsonNumber(*s);
      if (!start) return std::nullopt;
      const std::string& stored = w->get_ref<const std::string&>();
      const QString trimmed = QString::fromStdString(stored).trimmed();
      // Skipped words do not count towards the limit, but their shape and start were already
      // checked.
      if (trimmed.isEmpty() || ebook::isSpecialToken(trimmed)) continue;
      // The stored bytes are added, not the trimmed text, so spaces around a word change the
      // stamp.
      text.add(QByteArrayView(stored.data(), qsizetype(stored.size())), *start);
    }
  }
  // With 30 usable words, asking for 50 gives none, while leaving `words` unset accepts any count
  // from 1 up.
  if (text.count() == 0 || (words && text.count() < *words)) return std::nullopt;
  return TranscriptStamp{text.stamp(), text.count()};
}

}  // namespace vn::sync
