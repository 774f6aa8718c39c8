// The media-controls bridge: the host side of "com.varnolet.desktop/smtc".
// The app tells it what plays; it shows that in the system's media controls
// and sends their presses back to the app as "event" calls.
#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "host/embedding/method_channel.h"
#include "host/platform/media_controls.h"

namespace vn::host {

// Posted to the main window when media events are queued; the window then
// has the bridge drain them.
inline constexpr QEvent::Type kMediaEventsQueued = static_cast<QEvent::Type>(QEvent::User + 0x42);

struct MediaEvent {
  QString name;
  qint64 value = 0;

  friend bool operator==(const MediaEvent&, const MediaEvent&) = default;
};

// What the bridge shares with the system's callbacks, which may outlive it,
// and with its cover loaders. Only the event queue is locked; the flags are atomic.
class SmtcShared {
 public:
  explicit SmtcShared(QObject* window) : window_(window) {}

  // From any thread: queues the event and tells the window, unless closing.
  // Never waits for the main thread.
  void post(const QString& name, qint64 value);
  // The whole queue, in posting order, leaving it empty.
  std::vector<MediaEvent> takeAll();

  // From now on nothing is posted, and the window is never touched again.
  void close();
  bool closing() const { return closing_.load(); }

  std::atomic<bool> coverShown{false};
  std::atomic<quint64> coverGeneration{0};

 private:
  std::atomic<bool> closing_{false};
  std::mutex queueMutex_;
  std::vector<MediaEvent> queue_;
  // Held shared while posting, exclusively while closing, so a post that
  // raced with close() cannot reach a window that is going away.
  std::shared_mutex windowMutex_;
  QObject* window_;
};

// A thread opening a cover, and whether it has ended.
struct CoverLoader {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

class SmtcBridge {
 public:
  // Attaches at once: builds the controls through factory (none when it is
  // empty or gives none, and then the bridge only answers the channel) and
  // serves the channel on messenger. window receives kMediaEventsQueued.
  SmtcBridge(QObject* window, embedding::Messenger& messenger, const MediaControlsFactory& factory);
  // Detaches: closing first, then the controls go; loaders still running
  // change nothing, and each has ended when the bridge is gone.
  ~SmtcBridge();
  SmtcBridge(const SmtcBridge&) = delete;
  SmtcBridge& operator=(const SmtcBridge&) = delete;

  bool available() const { return available_; }
  // Sends every queued event to the app as "event" {"name", "value"}.
  void drainEvents();

  std::shared_ptr<SmtcShared> shared() const { return shared_; }

  void setMetadata(const QString& title, const QString& artist, const QString& coverPath);
  void setPlayback(bool playing, qint64 positionMs, qint64 durationMs, double rate);
  void clear();
  embedding::ChannelMap readback() const;

 private:
  void handle(const embedding::MethodCall& call, const embedding::MethodResult& result);
  // Joins the loaders that have ended, so only running ones are kept.
  void joinEndedLoaders();

  bool available_ = false;
  std::shared_ptr<MediaControls> controls_;
  std::unique_ptr<embedding::MethodChannel> channel_;
  std::shared_ptr<SmtcShared> shared_;
  std::vector<CoverLoader> loaders_;
};

}  // namespace vn::host
