// The transcript stamp: a short digest of a chapter transcript's first
// words, so an offset set against one transcript is applied only to that
// same transcript.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vn::sync {

// The stamp's text form, shared by every stamp of words: each word is its
// text as stored, U+0000, its start in ms and U+0001; the stamp is the
// first 16 lowercase hex digits of the SHA-256 of "<count>|" and that text.
class WordStampText {
 public:
  void add(QByteArrayView utf8Word, qint64 startMs);
  int count() const { return count_; }
  QString stamp() const;

 private:
  QByteArray text_;
  int count_ = 0;
};

struct TranscriptStamp {
  QString stamp;
  int words = 0;

  bool operator==(const TranscriptStamp&) const = default;
};

inline constexpr int kTranscriptStampWords = 100;

// The stamp over the first countable words of a decoded transcript file
// (lines of {"w", "s"} words). Empty and special-token words are passed
// over; a malformed line or word before the limit gives none. With `words`
// the stamp exists only when that many words can be counted; without it it
// covers 1 to 100 words. Never throws.
std::optional<TranscriptStamp> bundleTranscriptStamp(const nlohmann::ordered_json& transcript,
                                                     std::optional<int> words = std::nullopt);

}  // namespace vn::sync
