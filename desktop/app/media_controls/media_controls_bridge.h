// Keeps the system media controls in step with the now-playing controller and
// turns their presses into controller commands.
#pragma once

#include "desktop/app/media_controls/media_controls_platform.h"
#include "desktop/data/repositories/library_models.h"

#include <QMetaObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vn::mediacontrols {

// What the metadata push shows: a change of any part sends it again. A book
// without a cover differs from one whose cover path is empty.
struct MetadataKey {
  QString id;
  QString title;
  QString author;
  std::optional<QString> coverPath;
  bool operator==(const MetadataKey&) const = default;
};

class MediaControlsBridge : public std::enable_shared_from_this<MediaControlsBridge> {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  // The current skip step in seconds, read again at each use.
  using SkipStep = std::function<int()>;

  MediaControlsBridge(std::shared_ptr<MediaControlsPlatform> platform,
                      std::shared_ptr<repositories::NowPlayingController> controller, SkipStep skipBack,
                      SkipStep skipForward);
  ~MediaControlsBridge();
  MediaControlsBridge(const MediaControlsBridge&) = delete;
  MediaControlsBridge& operator=(const MediaControlsBridge&) = delete;

  // Waits for the controls' init; when they can be used, installs the press
  // handler and follows the controller's snapshots. A failed init fails the
  // task and leaves the bridge inert.
  QCoro::Task<void> start();
  // For good: nothing is pushed or handled afterwards.
  void stop();
  // Sends the current skip steps while the controls are in use.
  void pushSkipIntervals();

  bool available() const { return available_; }

  // The time the push rules measure with; the system clock by default.
  Clock clock = [] { return std::chrono::system_clock::now(); };

 private:
  void onSnapshot(const repositories::PlaybackSnapshot& snapshot);
  void onEvent(const QString& name, std::int64_t value);
  bool pushIsDue(const repositories::PlaybackSnapshot& snapshot, std::chrono::system_clock::time_point now) const;

  std::shared_ptr<MediaControlsPlatform> platform_;
  std::shared_ptr<repositories::NowPlayingController> controller_;
  SkipStep skipBack_;
  SkipStep skipForward_;
  QMetaObject::Connection subscription_;

  // The state last shown by the controls.
  std::optional<MetadataKey> metadataKey_;
  std::optional<bool> playing_;
  std::optional<double> rate_;
  std::optional<double> volume_;
  std::optional<std::chrono::milliseconds> length_;
  std::chrono::milliseconds position_{0};
  std::chrono::system_clock::time_point pushedAt_{};

  bool available_ = false;
  bool stopped_ = false;
};

}  // namespace vn::mediacontrols
