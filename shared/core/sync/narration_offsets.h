// The two narration offsets a bundle can carry: the user's shift of the
// transcript against the audio, and of the e-book read-along against it.
#pragma once

#include <QSet>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vn::sync {

struct BundleTranscriptOffset {
  qint64 offsetMs = 0;  // magnitude 50..15,000
  QString chapterId;    // a chapter with a transcript file in the bundle
  QString stamp;        // 16 lowercase hex digits: that transcript's stamp
  int words = 0;        // 1..100: how many words the stamp covers
  double speed = 1.0;   // finite, above 0

  bool operator==(const BundleTranscriptOffset&) const = default;

  // Keys offsetMs, chapterId, stamp, words, speed (always a double).
  nlohmann::ordered_json toJson() const;
  // None for anything that breaks a rule; never throws.
  static std::optional<BundleTranscriptOffset> tryParse(const nlohmann::ordered_json& value,
                                                        const QSet<QString>& transcriptChapterIds);
};

std::size_t qHash(const BundleTranscriptOffset& offset, std::size_t seed = 0);

struct BundleEbookOffset {
  qint64 offsetMs = 0;  // not 0, -15,000..15,000
  QString syncSha256;   // the digest of the aligned read-along file it belongs to

  bool operator==(const BundleEbookOffset&) const = default;

  nlohmann::ordered_json toJson() const;
  static std::optional<BundleEbookOffset> tryParse(const nlohmann::ordered_json& value,
                                                   const QSet<QString>& alignedDigests);
};

inline constexpr qint64 kMinTranscriptOffsetMs = 50;
inline constexpr qint64 kMaxNarrationOffsetMs = 15'000;

}  // namespace vn::sync
