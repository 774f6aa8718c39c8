// Reading FFprobe's JSON: stream choice, cover and video detection, tags,
// chapters and the value rules for seconds and integers.
#include "shared/core/audio_ingest/audio_probe.h"

#include "shared/core/audio_ingest/overdrive_markers.h"
#include "shared/core/util/text/outside_text.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vn::audioingest {

namespace {

using Json = nlohmann::ordered_json;

// Gives any scalar as text, so callers can compare a number and a quoted number alike: 1 and "1"
// both become "1". Null, arrays and objects give an empty string.
QString textOf(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.is_number_integer()) return QString::number(value.get<qint64>());
  if (value.is_number_float()) return QString::number(value.get<double>());
  return {};
}

// Answers null for a non-object as well as for an absent key, so lookups can be chained without
// throwing. The pointer points into the given object and is valid only as long as that object is.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

QString memberText(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value ? textOf(*value) : QString();
}

// Seconds as a number or a decimal text, to whole ms (halves away from zero).
qint64 milliseconds(const Json* value) {
  if (!value) return 0;
  double seconds = 0;
  if (value->is_number()) {
    seconds = value->get<double>();
  } else if (value->is_string()) {
    bool ok = false;
    seconds = textOf(*value).toDouble(&ok);
    // Text such as "N/A" counts as no time at all, the same as a missing value.
    if (!ok) return 0;
  } else {
    return 0;
  }
  const double ms = seconds * 1000.0;
  // Text can parse to infinity or NaN, and llround has no defined result outside its range, so
  // both are stopped here. For example, "12.3456" becomes 12345.6 and then 12346 ms.
  if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15) return 0;
  return static_cast<qint64>(std::llround(ms));
}

// An integer as is, another number truncated, a decimal text, else 0.
qint64 integer(const Json* value) {
  if (!value) return 0;
  if (value->is_number_integer()) return value->get<qint64>();
  if (value->is_number_float()) {
    const double v = value->get<double>();
    // The bound comes before the cast because converting an out-of-range double to an integer is
    // undefined. 2.7 gives 2 and -2.7 gives -2, while the text "2.7" fails the whole-number parse
    // below and gives 0.
    return std::isfinite(v) && std::fabs(v) < 9.0e15 ? static_cast<qint64>(std::trunc(v)) : 0;
  }
  if (value->is_string()) {
    bool ok = false;
    const qint64 v = textOf(*value).trimmed().toLongLong(&ok);
    return ok ? v : 0;
  }
  return 0;
}

// Since integer() answers 0 for anything missing or unreadable, the lower bound of 1 turns those
// cases into no value. "44100" gives 44100; "0" gives none.
std::optional<int> positive(const Json* value) {
  const qint64 v = integer(value);
  if (v < 1 || v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(v);
}

// Only true, 1 or "1" set a flag; a missing disposition, a missing name or any other value leaves
// it off.
bool flag(const Json& stream, const char* name) {
  const Json* disposition = member(stream, "disposition");
  const Json* value = disposition ? member(*disposition, name) : nullptr;
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  return textOf(*value) == QLatin1String("1");
}

// The attached_pic flag decides first, whatever the codec. Without it, a video stream still counts
// as a cover when its codec is one of the listed picture codecs, so an unflagged png stream does
// and an unflagged h264 stream does not.
bool looksLikeCover(const Json& stream) {
  if (memberText(stream, "codec_type") != QLatin1String("video")) return false;
  if (flag(stream, "attached_pic")) return true;
  static const QStringList coverCodecs{"mjpeg", "png", "webp", "bmp", "mjpegb"};
  return coverCodecs.contains(memberText(stream, "codec_name").toLower());
}

// Tags in insertion order; a later map's value replaces an earlier one's in
// its place.
class Tags {
 public:
  // Keys are compared with case, so "TITLE" and "title" stay separate entries and find() chooses
  // between them. The order of merge calls matters, because the last map merged wins for an equal
  // key.
  void merge(const Json* tags) {
    if (!tags || !tags->is_object()) return;
    for (auto it = tags->begin(); it != tags->end(); ++it) {
      const QString key = QString::fromStdString(it.key());
      auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
      if (found != entries_.end()) {
        found->second = it.value();
      } else {
        entries_.emplace_back(key, it.value());
      }
    }
  }

  // Each key as written or in lower case, in list order; then the first
  // entry of the map whose key matches one of the list ignoring case.
  std::optional<QString> find(const QStringList& keys) const {
    // The order of the list outranks the order of the tags: with {"author", "artist"}, an "author"
    // tag wins even if "artist" comes first in the map. A blank value does not stop the search.
    for (const QString& key : keys) {
      for (const QString& variant : {key, key.toLower()}) {
        if (auto value = exact(variant)) return value;
      }
    }
    // Reached only when no exact or lower-case key had a usable value, for instance with "Title".
    // Here the order of the map decides, so "Artist" stored before "Author" wins.
    QStringList folded;
    for (const QString& key : keys) folded.append(key.toLower());
    for (const auto& [key, value] : entries_) {
      if (!folded.contains(key.toLower())) continue;
      if (auto text = usable(value)) return text;
    }
    return std::nullopt;
  }

 private:
  // Only strings with something left after trimming count; a tag stored as a JSON number is
  // treated as absent.
  static std::optional<QString> usable(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const QString text = textOf(value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
  }
  std::optional<QString> exact(const QString& key) const {
    for (const auto& [k, value] : entries_) {
      // merge() keeps keys unique, so the first match is the only one.
      if (k == key) return usable(value);
    }
    return std::nullopt;
  }
  std::vector<std::pair<QString, Json>> entries_;
};

std::optional<int> yearIn(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // The lookarounds demand exactly four digits in a row, beginning with 1 or 2: "12/04/1987" gives
  // 1987, while "20190412" gives nothing.
  static const QRegularExpression re(QStringLiteral(R"((?<!\d)([12]\d{3})(?!\d))"));
  const QRegularExpressionMatch m = re.match(*text);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1).toInt();
}

std::optional<int> leadingNumber(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // Nine digits at most keep toInt() within range. "3/12" gives 3, and text that does not begin
  // with a number gives none.
  static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{1,9}))"));
  const QRegularExpressionMatch m = re.match(*text);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1).toInt();
}

// Times here are still on the source's timeline; normaliseChapters subtracts the offset.
struct RawChapter {
  qint64 startMs = 0;
  qint64 endMs = 0;
  QString title;
};

// All or nothing: one chapter out of range, empty or out of order discards the whole list, and
// fromJson takes an empty result as the cue to try the next source. With an offset of 500, a
// chapter from 500 to 60500 becomes 0 to 60000.
std::vector<AudioProbeChapter> normaliseChapters(const std::vector<RawChapter>& raw, qint64 durationMs,
                                                 qint64 offsetMs) {
  // Without a duration the end of a chapter cannot be checked, and a single chapter divides
  // nothing.
  if (durationMs <= 0 || raw.size() < 2) return {};
  std::vector<AudioProbeChapter> valid;
  for (const RawChapter& chapter : raw) {
    const qint64 start = chapter.startMs - offsetMs;
    const qint64 end = chapter.endMs - offsetMs;
    if (start < 0 || end > durationMs || end <= start) return {};
    if (!valid.empty() && start < valid.back().startMs) return {};
    // AudioProbeChapter declares endMs before startMs, so the end must come first in this
    // aggregate.
    valid.push_back({end, start, chapter.title});
  }
  for (size_t i = 1; i < valid.size(); ++i) {
    // Chapters may touch but not overlap: 0–1000 followed by 1000–2000 passes, 0–1000 followed by
    // 900–2000 does not.
    if (valid[i].startMs < valid[i - 1].endMs) return {};
  }
  if (valid.size() < 2) return {};
  return valid;
}

std::vector<RawChapter> containerChapters(const Json& json) {
  std::vector<RawChapter> raw;
  const Json* list = member(json, "chapters");
  if (!list || !list->is_array()) return raw;
  for (const Json& chapter : *list) {
    if (!chapter.is_object()) continue;
    Tags tags;
    tags.merge(member(chapter, "tags"));
    // An unreadable time arrives as 0. A chapter starting at 0 or later with no readable end
    // therefore ends no later than it starts, and normaliseChapters refuses the list.
    raw.push_back({milliseconds(member(chapter, "start_time")), milliseconds(member(chapter, "end_time")),
                   tags.find({QStringLiteral("title")}).value_or(QString())});
  }
  return raw;
}

std::vector<RawChapter> overDriveChapters(const Tags& tags, qint64 durationMs) {
  std::vector<RawChapter> raw;
  const std::optional<QString> text = tags.find({QStringLiteral("overdrive mediamarkers")});
  if (!text) return raw;
  const std::vector<OverDriveMarker> markers = parseOverDriveMarkers(*text);
  for (size_t i = 0; i < markers.size(); ++i) {
    // Markers supply only starts, so each chapter ends where the next begins and the last ends at
    // the duration. The first is pulled to 0 so that no audio lies before it: markers at 2000 and
    // 60000 in 150000 ms give 0–60000 and 60000–150000.
    const qint64 start = i == 0 ? 0 : markers[i].startMs;
    const qint64 end = i + 1 < markers.size() ? markers[i + 1].startMs : durationMs;
    raw.push_back({start, end, markers[i].name});
  }
  return raw;
}

// Tag text as a field can hold it: controls never reach the library (a tag
// editor or a broken rip can leave bell or escape bytes, or a direction
// override, in a title). A field of several lines keeps its tabs and line
// breaks; a one-line field gets a space for each, and is cut to the length
// a book keeps.
std::optional<QString> fieldText(const std::optional<QString>& text, bool multiline) {
  if (!text) return std::nullopt;
  const QString out = multiline ? vn::text::withoutOutsideControls(*text, true) : vn::text::bookLineText(*text);
  // Cleaning can leave nothing of a tag that had text, and the field is then unset rather than
  // empty.
  if (out.isEmpty()) return std::nullopt;
  return out;
}

std::optional<QString> lineText(const std::optional<QString>& text) { return fieldText(text, false); }

std::optional<QString> lowerText(const Json* value) {
  if (!value) return std::nullopt;
  const QString text = textOf(*value);
  // An empty JSON string is kept as an empty text; null, arrays and objects give no value.
  if (text.isEmpty() && !value->is_string()) return std::nullopt;
  return text.toLower();
}

}  // namespace

AudioProbe AudioProbe::fromJson(const QString& input, const Json& json) {
  AudioProbe probe;
  probe.input = input;
  // Stands in for a missing or malformed format section, so every lookup below works unchanged. It
  // is static because format refers to it.
  static const Json kEmpty = Json::object();
  const Json* formatMember = member(json, "format");
  const Json& format = formatMember && formatMember->is_object() ? *formatMember : kEmpty;

  std::vector<const Json*> streams;
  if (const Json* list = member(json, "streams"); list && list->is_array()) {
    for (const Json& stream : *list) {
      // These pointers refer into json and are used only during this call; the probe keeps copies
      // of what it reads.
      if (stream.is_object()) streams.push_back(&stream);
    }
  }
  std::vector<const Json*> candidates;
  for (const Json* stream : streams) {
    if (memberText(*stream, "codec_type") != QLatin1String("audio")) continue;
    if (memberText(*stream, "codec_name").trimmed().isEmpty()) continue;
    if (memberText(*stream, "discard") == QLatin1String("all")) continue;
    candidates.push_back(stream);
  }
  // Default streams come first, then the lowest index: a default stream at index 2 beats a plain
  // one at index 1. Ties, including streams without an index, keep their listed order.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Json* a, const Json* b) {
    const bool da = flag(*a, "default");
    const bool db = flag(*b, "default");
    if (da != db) return da;
    return integer(member(*a, "index")) < integer(member(*b, "index"));
  });
  const Json* chosen = candidates.empty() ? nullptr : candidates.front();

  // Covers every stream, not just the chosen one, so an input can have both a cover and real
  // video.
  for (const Json* stream : streams) {
    if (memberText(*stream, "codec_type") != QLatin1String("video")) continue;
    if (looksLikeCover(*stream)) {
      probe.hasEmbeddedCover = true;
    } else {
      probe.isVideo = true;
    }
  }

  const qint64 formatDuration = milliseconds(member(format, "duration"));
  probe.durationMs = formatDuration > 0 ? formatDuration : (chosen ? milliseconds(member(*chosen, "duration")) : 0);
  const qint64 formatStart = milliseconds(member(format, "start_time"));
  // Compared with zero rather than tested for being positive, because a start time may be
  // negative.
  probe.startTimeMs = formatStart != 0 ? formatStart : (chosen ? milliseconds(member(*chosen, "start_time")) : 0);
  probe.hasAudio = chosen != nullptr;
  if (chosen) {
    const qint64 index = integer(member(*chosen, "index"));
    probe.audioStreamIndex = index >= 0 && index <= std::numeric_limits<int>::max() ? static_cast<int>(index) : 0;
    probe.codecName = memberText(*chosen, "codec_name").trimmed().toLower();
    if (const Json* profile = member(*chosen, "profile"); profile && !profile->is_null()) probe.profile = textOf(*profile);
    probe.sampleRate = positive(member(*chosen, "sample_rate"));
    probe.channels = positive(member(*chosen, "channels"));
  }
  probe.formatName = lowerText(member(format, "format_name"));

  Tags tags;
  tags.merge(member(format, "tags"));
  // Merged after the container's tags, so the chosen stream's value wins where both have the same
  // key.
  if (chosen) tags.merge(member(*chosen, "tags"));
  probe.title = lineText(tags.find({"title"}));
  probe.author = lineText(tags.find({"author", "artist", "album_artist", "albumartist"}));
  // Listing "COMMENT" as written lets it match in the exact pass, ahead of any mixed-case key
  // found by the fallback.
  probe.description = fieldText(tags.find({"description", "long_description", "synopsis", "comment", "COMMENT"}), true);
  probe.album = lineText(tags.find({"album"}));
  probe.narrator = lineText(tags.find({"composer", "narrator", "narrated_by"}));
  probe.genre = lineText(tags.find({"genre"}));
  probe.year = yearIn(tags.find({"date", "year", "originaldate", "originalyear", "tdrc"}));
  probe.trackNumber = leadingNumber(tags.find({"track", "tracknumber"}));
  probe.discNumber = leadingNumber(tags.find({"disc", "discnumber"}));
  probe.series = lineText(tags.find({"series", "mvnm", "grouping", "show"}));
  probe.seriesPart = lineText(tags.find({"series-part", "series_part", "mvin"}));

  // Duration and start time must be set before this point. Container times include the start time,
  // so it is subtracted; the marker chapters below already begin at 0 and take no offset.
  probe.chapters = normaliseChapters(containerChapters(json), probe.durationMs, probe.startTimeMs);
  if (probe.chapters.empty()) {
    probe.chapters = normaliseChapters(overDriveChapters(tags, probe.durationMs), probe.durationMs, 0);
    probe.chaptersFromOverDrive = !probe.chapters.empty();
  }
  // Runs last so that titles from either source are cleaned. A title with nothing left becomes
  // empty, and its chapter stays.
  for (AudioProbeChapter& chapter : probe.chapters) chapter.title = lineText(chapter.title).value_or(QString());
  return probe;
}

}  // namespace vn::audioingest
