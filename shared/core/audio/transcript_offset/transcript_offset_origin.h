// TranscriptOffsetOrigin: where a transcript offset was set (chapter, a stamp
// of that chapter's first words, how many words the stamp covers, the speed),
// and the word stamp that tells whether a chapter's transcript is still the
// one the offset was set against.
#pragma once

#include "shared/core/ebook/word_timing.h"

#include <QString>

#include <optional>
#include <vector>

namespace vn::transcriptoffset {

using Words = std::vector<ebook::WordTiming>;

// The stamp covers at most this many leading words.
inline constexpr int kIdentityWords = 100;

struct TranscriptOffsetOrigin {
  qint64 chapter = 0;
  QString stamp;
  qint64 words = 0;
  double speed = 1.0;

  bool operator==(const TranscriptOffsetOrigin&) const = default;

  // Compact JSON with the keys chapter, stamp, words, speed in that order;
  // speed always written as a double.
  QString toJson() const;
  // None for absent text, text that is not a JSON object, or a member of the
  // wrong kind (chapter and words integers, words not negative, stamp text,
  // speed a number). Never throws.
  static std::optional<TranscriptOffsetOrigin> fromJson(const std::optional<QString>& text);
};

// The first 16 lowercase hex digits of the SHA-256 of "n|" followed by, for
// each of the first n = min(count, size) words, its text, U+0000, its start
// in whole ms and U+0001.
QString transcriptOffsetStamp(const Words& words, qint64 count);

struct TranscriptOffsetIdentity {
  QString stamp;
  qint64 words = 0;
  bool operator==(const TranscriptOffsetIdentity&) const = default;
};

// The stamp over min(size, kIdentityWords) words and that count.
TranscriptOffsetIdentity transcriptOffsetIdentity(const Words& words);

// At least `count` words, and their stamp over `count` is `stamp`.
bool transcriptOffsetHolds(const Words& words, const QString& stamp, qint64 count);

}  // namespace vn::transcriptoffset
