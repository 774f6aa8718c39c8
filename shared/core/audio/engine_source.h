// What the playback engine plays: one source per audio file, with the media
// tag the system's media controls show.
#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace vn::audio {

// The media tag of a source: what it is (book and chapter) and how to show it.
struct MediaTag {
  QString id;
  QString title;
  std::optional<QString> album;
  std::optional<QString> artist;
  std::optional<std::chrono::milliseconds> duration;
  std::optional<QUrl> artUri;
  bool playable = true;

  bool operator==(const MediaTag&) const = default;
};

struct PlaybackSourceOptions {
  // Exact timing for formats whose frames carry no reliable time stamps.
  bool preciseTiming = false;

  bool operator==(const PlaybackSourceOptions&) const = default;
};

struct EngineSource {
  QString id;  // unique per source built
  QUrl uri;
  std::optional<MediaTag> tag;
  PlaybackSourceOptions options;

  bool operator==(const EngineSource&) const = default;
};

}  // namespace vn::audio
