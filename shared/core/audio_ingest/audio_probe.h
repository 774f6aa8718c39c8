// AudioProbe: what FFprobe says about one audio input, read from its JSON
// description into the fields a book needs: duration and start, the audio
// stream that normalisation maps, tags, chapters (with the OverDrive marker
// fallback), and whether the input carries a cover or is really a video.
#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace vn::audioingest {

// A chapter on the input's own timeline (after subtracting its start time).
struct AudioProbeChapter {
  qint64 endMs = 0;
  qint64 startMs = 0;
  QString title;  // as found, possibly empty

  bool operator==(const AudioProbeChapter&) const = default;
};

struct AudioProbe {
  QString input;  // the input that was probed, unchanged
  qint64 durationMs = 0;
  qint64 startTimeMs = 0;  // may be negative
  bool hasAudio = false;
  bool hasEmbeddedCover = false;
  std::optional<int> audioStreamIndex;
  std::optional<QString> codecName;   // lower case
  std::optional<QString> profile;     // case unchanged
  std::optional<QString> formatName;  // lower case
  std::optional<int> sampleRate;
  std::optional<int> channels;
  // Validated chapters: empty, or at least two in order without overlaps.
  std::vector<AudioProbeChapter> chapters;
  bool chaptersFromOverDrive = false;
  std::optional<QString> title;
  std::optional<QString> author;
  std::optional<QString> description;
  std::optional<QString> album;
  std::optional<QString> narrator;
  std::optional<QString> genre;
  std::optional<int> year;
  std::optional<int> trackNumber;
  std::optional<int> discNumber;
  std::optional<QString> series;
  std::optional<QString> seriesPart;
  bool isVideo = false;

  bool operator==(const AudioProbe&) const = default;

  // Never throws on missing or odd values.
  static AudioProbe fromJson(const QString& input, const nlohmann::ordered_json& json);
};

}  // namespace vn::audioingest
