// The offsets' JSON forms and their checks.
#include "shared/core/sync/narration_offsets.h"

#include "shared/core/sync/wire_fields.h"
#include "shared/core/sync/wire_patterns.h"

#include <QHashFunctions>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <cmath>

namespace vn::sync {

namespace {

using Json = nlohmann::ordered_json;

bool isStamp(const QString& text) {
  // The anchored pattern makes the whole text match; without it, a longer text that merely
  // contains 16 hex digits would pass. Being static, the expression is built once and then shared
  // by later calls.
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{16}")));
  return pattern.match(text).hasMatch();
}

bool withinNarrationRange(qint64 offsetMs) {
  // Both ends are inclusive: -15,000 and 15,000 pass, 15,001 does not.
  return offsetMs >= -kMaxNarrationOffsetMs && offsetMs <= kMaxNarrationOffsetMs;
}

}  // namespace

Json BundleTranscriptOffset::toJson() const {
  Json out = Json::object();
  out["offsetMs"] = offsetMs;
  out["chapterId"] = chapterId.toStdString();
  out["stamp"] = stamp.toStdString();
  out["words"] = words;
  out["speed"] = speed;
  return out;
}

std::optional<BundleTranscriptOffset> BundleTranscriptOffset::tryParse(const Json& value,
                                                                        const QSet<QString>& transcriptChapterIds) {
  if (!value.is_object()) return std::nullopt;
  const auto offsetMs = integerIn(value, "offsetMs");
  const auto chapterId = textIn(value, "chapterId");
  const auto stamp = textIn(value, "stamp");
  const auto words = integerIn(value, "words");
  // This is an iterator, not an optional like the others, so it has to be compared with end()
  // before it is read. Looking it up relies on the object check above.
  const auto speed = value.find("speed");
  // The range first: the absolute value of the lowest integer does not exist.
  if (!offsetMs || !withinNarrationRange(*offsetMs) || std::abs(*offsetMs) < kMinTranscriptOffsetMs) {
    return std::nullopt;
  }
  // The chapter must be one the caller lists as having a transcript; a well-formed id outside that
  // set drops the whole offset.
  if (!chapterId || !transcriptChapterIds.contains(*chapterId)) return std::nullopt;
  if (!stamp || !isStamp(*stamp)) return std::nullopt;
  if (!words || *words < 1 || *words > 100) return std::nullopt;
  if (speed == value.end() || !speed->is_number()) return std::nullopt;
  // An integer such as 1 is accepted and converted, so it comes back out of toJson as a double.
  const double speedValue = speed->get<double>();
  if (!std::isfinite(speedValue) || speedValue <= 0) return std::nullopt;
  // Narrowing the word count to int loses nothing, since it has been held to 1 to 100.
  return BundleTranscriptOffset{*offsetMs, *chapterId, *stamp, int(*words), speedValue};
}

std::size_t qHash(const BundleTranscriptOffset& offset, std::size_t seed) {
  // Covers the same five fields that the defaulted equality compares. A field may be left out of
  // the hash, but one that equality ignores must not be added, or equal offsets could hash
  // differently.
  return qHashMulti(seed, offset.offsetMs, offset.chapterId, offset.stamp, offset.words, offset.speed);
}

Json BundleEbookOffset::toJson() const {
  Json out = Json::object();
  out["offsetMs"] = offsetMs;
  out["syncSha256"] = syncSha256.toStdString();
  return out;
}

std::optional<BundleEbookOffset> BundleEbookOffset::tryParse(const Json& value, const QSet<QString>& alignedDigests) {
  if (!value.is_object()) return std::nullopt;
  const auto offsetMs = integerIn(value, "offsetMs");
  const auto digest = textIn(value, "syncSha256");
  // Unlike the transcript offset there is no 50 ms minimum: 1 and -1 are kept, and only 0 is
  // refused as no shift at all.
  if (!offsetMs || *offsetMs == 0 || !withinNarrationRange(*offsetMs)) return std::nullopt;
  if (!digest || !isSha256Hex(*digest) || !alignedDigests.contains(*digest)) return std::nullopt;
  return BundleEbookOffset{*offsetMs, *digest};
}

}  // namespace vn::sync
