// The media controls bridge: what is pushed when, and what a press does.
#include "desktop/app/media_controls/media_controls_bridge.h"

#include "shared/core/diagnostics/error_hooks.h"

#include <cmath>

namespace vn::mediacontrols {

using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// The drift a push tolerates, and the longest time a push stands.
constexpr milliseconds kMaxDrift{2000};
// In microseconds, so 10 s. The limit itself still counts as fresh: a push becomes due only after
// more than 10 s.
constexpr std::chrono::microseconds kRefreshAfter{10'000'000};

// The controls' answers are not waited for and change nothing here.
void sendDetached(QCoro::Task<void> task) { diagnostics::runDetached(std::move(task)); }

MetadataKey metadataKeyOf(const repositories::Book& book) { return MetadataKey{book.id, book.title, book.author, book.coverPath}; }

}  // namespace

MediaControlsBridge::MediaControlsBridge(std::shared_ptr<MediaControlsPlatform> platform,
                                         std::shared_ptr<repositories::NowPlayingController> controller, SkipStep skipBack,
                                         SkipStep skipForward)
    : platform_(std::move(platform)),
      controller_(std::move(controller)),
      skipBack_(std::move(skipBack)),
      skipForward_(std::move(skipForward)) {}

// The connection's lambda holds a bare `this` and has no context object, so Qt would not end it by
// itself; without this line a later snapshot would reach a destroyed bridge.
MediaControlsBridge::~MediaControlsBridge() { QObject::disconnect(subscription_); }

QCoro::Task<void> MediaControlsBridge::start() {
  // Kept alive until init answers, so a late answer finds the bridge.
  const std::shared_ptr<MediaControlsBridge> self = shared_from_this();
  std::shared_ptr<MediaControlsPlatform> platform = platform_;
  const bool available = co_await platform->init();
  // stop() may have run while init was pending. Going on would install the handler and the
  // subscription again.
  if (stopped_) co_return;
  available_ = available;
  if (!available_) co_return;
  // Must follow the assignment of available_, since the push does nothing while that is false.
  pushSkipIntervals();
  platform_->listen([this](const QString& name, std::int64_t value) { onEvent(name, value); });
  subscription_ = QObject::connect(controller_.get(), &repositories::NowPlayingController::changes,
                                   [this](const repositories::PlaybackSnapshot& snapshot) { onSnapshot(snapshot); });
  // Shows the present state at once instead of waiting for the next change.
  onSnapshot(controller_->current());
}

void MediaControlsBridge::stop() {
  // Nothing sets this back, so a start() that is still waiting, or a later one, returns after init
  // without effect.
  stopped_ = true;
  available_ = false;
  QObject::disconnect(subscription_);
  platform_->listen({});
}

void MediaControlsBridge::pushSkipIntervals() {
  if (!available_) return;
  sendDetached(platform_->setSkipIntervals(skipBack_(), skipForward_()));
}

void MediaControlsBridge::onSnapshot(const repositories::PlaybackSnapshot& snapshot) {
  if (!snapshot.book) {
    // The key doubles as the mark that a book is shown. Without one there is nothing to clear, so
    // repeated empty snapshots send a single clear.
    if (!metadataKey_) return;
    metadataKey_.reset();
    playing_.reset();
    sendDetached(platform_->clear());
    return;
  }
  const repositories::Book& book = *snapshot.book;
  MetadataKey key = metadataKeyOf(book);
  if (key != metadataKey_) {
    metadataKey_ = std::move(key);
    sendDetached(platform_->setMetadata(book.title, book.author, book.coverPath));
    // An empty playing_ equals neither true nor false, so pushIsDue answers true and new metadata
    // is followed by a playback push.
    playing_.reset();
  }
  const auto now = clock();
  if (!pushIsDue(snapshot, now)) return;
  // Records exactly what is sent below, along with its time; the next snapshot is measured against
  // these values.
  playing_ = snapshot.playing;
  rate_ = snapshot.speed;
  volume_ = snapshot.volume;
  length_ = book.duration;
  position_ = snapshot.position;
  pushedAt_ = now;
  sendDetached(platform_->setPlayback(book.duration, snapshot.playing, snapshot.position, snapshot.speed,
                                            snapshot.volume));
}

// Works out where the controls believe playback is and compares it with the snapshot. After a push
// at 60000 ms and speed 1.5, 4 s later they stand at 66000: a snapshot at 67500 is within the 2 s
// tolerance, one at 68500 is pushed. The snapshot must have a book.
bool MediaControlsBridge::pushIsDue(const repositories::PlaybackSnapshot& snapshot,
                                    std::chrono::system_clock::time_point now) const {
  const auto sincePush = now - pushedAt_;
  // While paused the shown position stands still, so nothing is added and only a jump counts as
  // drift.
  milliseconds advance{0};
  if (snapshot.playing) {
    const auto elapsed = std::chrono::duration_cast<milliseconds>(sincePush);
    advance = milliseconds(std::llround(static_cast<double>(elapsed.count()) * snapshot.speed));
  }
  const milliseconds drift = snapshot.position - (position_ + advance);
  // Before the first push the optionals are empty and compare unequal, so that push is due
  // whatever the initial position and time say.
  const bool steady = playing_ == snapshot.playing && rate_ == snapshot.speed && volume_ == snapshot.volume &&
                      length_ == snapshot.book->duration;
  const bool inStep = drift >= -kMaxDrift && drift <= kMaxDrift;
  return !(steady && inStep && sincePush <= kRefreshAfter);
}

// Several names share a command, "stop" only pauses, and an unknown name is ignored. The skip
// steps are read at the press, so a changed setting applies at once.
void MediaControlsBridge::onEvent(const QString& name, std::int64_t value) {
  if (name == QLatin1String("play")) {
    controller_->play();
  } else if (name == QLatin1String("pause") || name == QLatin1String("stop")) {
    controller_->pause();
  } else if (name == QLatin1String("toggle")) {
    if (controller_->current().book) controller_->toggle();
  } else if (name == QLatin1String("next") || name == QLatin1String("fastForward")) {
    controller_->seekBy(seconds(skipForward_()));
  } else if (name == QLatin1String("previous") || name == QLatin1String("rewind")) {
    controller_->seekBy(-seconds(skipBack_()));
  } else if (name == QLatin1String("seekTo")) {
    // The value is an absolute position in milliseconds, but the controller is moved by a
    // distance: a target of 90000 at position 60000 seeks by +30000.
    controller_->seekBy(milliseconds(value) - controller_->current().position);
  }
}

}  // namespace vn::mediacontrols
