// The origin record's JSON and the word stamp.
#include "shared/core/audio/transcript_offset/transcript_offset_origin.h"

#include "shared/core/sync/transcript_stamp.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vn::transcriptoffset {

// The keys keep the order set here, so equal records give equal text, which the notifier compares
// to tell whether the origin changed.
QString TranscriptOffsetOrigin::toJson() const {
  nlohmann::ordered_json out;
  out["chapter"] = chapter;
  out["stamp"] = stamp.toStdString();
  out["words"] = words;
  out["speed"] = static_cast<double>(speed);
  return QString::fromStdString(out.dump());
}

// All or nothing: one missing or mistyped member makes the whole record read as none, while extra
// members are ignored.
std::optional<TranscriptOffsetOrigin> TranscriptOffsetOrigin::fromJson(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const cappedjson::JsonReadResult read = cappedjson::readCappedJson(text->toUtf8());
  if (!read.ok() || !read.value.is_object()) return std::nullopt;
  const nlohmann::json& o = read.value;
  // The pointer leads into read, so it is valid only while read lives.
  auto member = [&o](const char* key) -> const nlohmann::json* {
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
  };
  const nlohmann::json* chapter = member("chapter");
  const nlohmann::json* stamp = member("stamp");
  const nlohmann::json* words = member("words");
  const nlohmann::json* speed = member("speed");
  // Integers only: 3 is accepted, 3.0 is not. The speed below may be either kind of number.
  if (!chapter || !chapter->is_number_integer()) return std::nullopt;
  if (!words || !words->is_number_integer()) return std::nullopt;
  if (!stamp || !stamp->is_string()) return std::nullopt;
  if (!speed || !speed->is_number()) return std::nullopt;
  TranscriptOffsetOrigin origin;
  origin.chapter = chapter->get<qint64>();
  origin.words = words->get<qint64>();
  // A negative word count could never hold against a transcript, so the record is refused here.
  if (origin.words < 0) return std::nullopt;
  origin.stamp = QString::fromStdString(stamp->get<std::string>());
  origin.speed = speed->get<double>();
  return origin;
}

QString transcriptOffsetStamp(const Words& words, qint64 count) {
  // A count beyond the transcript is cut to its length: 50 asked of 12 words stamps 12. Callers
  // that need the full count must check the size first, as transcriptOffsetHolds does.
  const qint64 n = std::clamp<qint64>(count, 0, static_cast<qint64>(words.size()));
  sync::WordStampText text;
  for (qint64 i = 0; i < n; ++i) {
    // Both the text and the start time go into the stamp, so the same words with shifted times
    // give a different one.
    const ebook::WordTiming& w = words[static_cast<size_t>(i)];
    text.add(QByteArrayView(w.word.toUtf8()), static_cast<qint64>(w.start.count()));
  }
  return text.stamp();
}

// The count is returned with the stamp because a later check must stamp exactly as many words. A
// transcript shorter than kIdentityWords is stamped whole.
TranscriptOffsetIdentity transcriptOffsetIdentity(const Words& words) {
  const qint64 count = std::min<qint64>(static_cast<qint64>(words.size()), kIdentityWords);
  return {transcriptOffsetStamp(words, count), count};
}

bool transcriptOffsetHolds(const Words& words, const QString& stamp, qint64 count) {
  // A transcript with fewer words than were stamped can't match. Words added after the stamped
  // ones don't matter, since only the first count words are compared.
  if (count < 0 || static_cast<qint64>(words.size()) < count) return false;
  return transcriptOffsetStamp(words, count) == stamp;
}

}  // namespace vn::transcriptoffset
