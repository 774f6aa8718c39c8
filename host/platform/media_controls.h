// The system's media transport controls as the host drives them: what they
// show (title, artist, cover, playing state, timeline, rate), which buttons
// they offer, and the presses and seek requests that come back.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vn::host {

// Numbered as the Windows controls number them; "readback" reports these.
enum class MediaStatus : int { closed = 0, changing = 1, stopped = 2, playing = 3, paused = 4 };

struct MediaButtons {
  bool enabled = false;
  bool play = false;
  bool pause = false;
  bool stop = false;
  bool next = false;
  bool previous = false;
  bool fastForward = false;
  bool rewind = false;
};

// Main thread only, except where noted.
class MediaControls {
 public:
  // Receives each press or seek request as an event name and value:
  // "play", "pause", "stop", "next", "previous", "fastForward", "rewind",
  // "toggle" (value 0) and "seekTo" (milliseconds). It may be called on any
  // thread.
  using EventSink = std::function<void(const QString& name, qint64 value)>;

  virtual ~MediaControls() = default;

  virtual void setButtons(const MediaButtons& buttons) = 0;
  virtual MediaButtons buttons() const = 0;

  // The application's media id, so the desktop can tie the controls to it.
  virtual void setMediaId(const QString& id) = 0;

  // The display: staged by these calls, shown by update().
  virtual void setTitleAndArtist(const QString& title, const QString& artist) = 0;
  // A local image file, or none.
  virtual void setThumbnail(const std::optional<QString>& path) = 0;
  // Empties the whole display.
  virtual void clearDisplay() = 0;
  virtual void update() = 0;
  // What the display shows now.
  virtual QString shownTitle() const = 0;
  virtual QString shownArtist() const = 0;

  virtual void setStatus(MediaStatus status) = 0;
  virtual MediaStatus status() const = 0;
  // Timeline from 0 to endMs with the position now at positionMs.
  virtual void setTimeline(qint64 positionMs, qint64 endMs) = 0;
  virtual void setRate(double rate) = 0;
  // The player's volume from 0 to 1; controls without a volume leave it.
  virtual void setVolume(double) {}
};

// Builds the controls for this process, with sink receiving presses; null
// when the system offers none.
using MediaControlsFactory = std::function<std::shared_ptr<MediaControls>(MediaControls::EventSink sink)>;

}  // namespace vn::host
