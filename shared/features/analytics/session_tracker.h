// SessionTrackerNotifier: turns playback into listening sessions. A session
// opens when a book starts playing, survives short pauses, and ends when the
// book changes, playback completes or stops, a pause reaches ten minutes, the
// app goes to the background while paused, or the window closes. It keeps
// the session's row, position samples, the day's words and minutes and the
// hour it started in the library database, and announces starts and ends on
// the app event bus.
//
// Every event takes a snapshot of playback at once and queues a step on one
// chain; steps never overlap and work with their snapshot, so the order of
// events decides the result. A failing step is logged and the chain goes on.
#pragma once

#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/audio/player_mode.h"
#include "shared/core/db/tables/listening.h"
#include "shared/core/lifecycle/app_lifecycle.h"
#include "shared/core/player/player_session_state.h"
#include "shared/core/player/smart_rewind.h"
#include "shared/core/services/registry.h"
#include "shared/core/storage/async_queue.h"
#include "shared/features/analytics/playback_signals.h"
#include "shared/features/analytics/session_rules.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vn::clock {
class ClockTimer;
}
namespace vn::db {
class AnalyticsDao;
class AppDatabase;
}  // namespace vn::db
namespace vn::events {
class AppEventBus;
}

namespace vn::analytics {

class PeriodicTimer;
class SessionClock;
class WordsReadCalculator;

// What the recorder observes and writes through.
struct SessionTrackerParts {
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<PlaybackSignals> playback;
  std::shared_ptr<SessionClock> clock;
  std::shared_ptr<services::Notifier<player::PlayerSessionState>> playerSession;
  std::shared_ptr<services::Notifier<audio::PlayerMode>> playerMode;
  std::shared_ptr<services::Notifier<std::optional<player::SmartRewindEvent>>> smartRewind;
  std::shared_ptr<events::AppEventBus> bus;
  std::shared_ptr<WordsReadCalculator> words;
  // The app's lifecycle state when the recorder is made; none when unknown.
  std::optional<lifecycle::AppLifecycleState> lifecycle;
  // Makes the analytics that follow sessions recompute.
  std::function<void()> refreshAnalytics;
};

class SessionTrackerNotifier : public services::Notifier<SessionState>,
                               public std::enable_shared_from_this<SessionTrackerNotifier> {
 public:
  static constexpr std::chrono::milliseconds kTickInterval{5'000};
  static constexpr qint64 kFlushIntervalMs = 60'000;
  static constexpr qint64 kEventStrideMs = 60'000;
  static constexpr qint64 kLastEventMinMs = 5'000;
  static constexpr qint64 kIgnorePauseMs = 2'000;
  static constexpr qint64 kSmartRewindWindowMs = 10'000;
  static constexpr qint64 kSmartRewindToleranceMs = 2'500;
  static constexpr qint64 kOrphanAgeMs = 120'000;

  explicit SessionTrackerNotifier(SessionTrackerParts parts);
  ~SessionTrackerNotifier() override;

  // Subscribes to playback; a player already playing starts a session. Call
  // once, right after construction (the steps hold the recorder alive).
  void start();
  void onAppLifecycleChanged(lifecycle::AppLifecycleState state);
  // Ends the open session; completes after that step and every earlier one.
  QCoro::Task<void> endOpenSession();
  // Keeps the next pause within 2 s out of the count; returns the deadline.
  qint64 ignoreNextPause();
  std::optional<QString> openSessionId() const;
  // Completes once every step queued so far has run.
  QCoro::Task<void> settled();
  // Stops timers and subscriptions; the open session keeps what its last
  // write stored.
  void dispose();

  // Deletes sessions a crash left open without played time and closes the
  // others, for sessions started more than 120 s before now. Returns how many.
  static QCoro::Task<qint64> repairOrphans(db::AnalyticsDao& dao, qint64 nowMs);

 private:
  struct Snapshot {
    qint64 nowMs = 0;
    std::optional<PlaybackPhase> phase;
    bool playing = false;
    qint64 positionMs = 0;
    player::PlayerSessionState player;
    double speed = 1.0;
  };
  struct OpenSession;
  using Session = std::shared_ptr<OpenSession>;
  using Step = std::function<QCoro::Task<void>()>;

  Snapshot see() const;
  QCoro::Task<void> enqueue(Step step);
  void queue(Step step);
  bool sameBook(const Snapshot& snap) const;

  // Steps.
  QCoro::Task<void> startSession(Snapshot snap);
  QCoro::Task<void> handlePlay(Snapshot snap);
  QCoro::Task<void> handleHalt(Snapshot snap);
  QCoro::Task<void> onTick(Snapshot snap);
  QCoro::Task<void> onGap(QString sessionId, qint64 nowMs);
  QCoro::Task<void> onJump(Snapshot snap, SeekJump jump);
  QCoro::Task<void> onSmartRewind(qint64 nowMs, player::SmartRewindEvent event);
  QCoro::Task<void> onSpeed(Snapshot snap, double speed);
  QCoro::Task<void> onMode(Snapshot snap, audio::PlayerMode mode);
  QCoro::Task<void> resample(Snapshot snap);
  QCoro::Task<void> onPlayerSessionChanged(Snapshot snap);
  QCoro::Task<void> onLifecycle(Snapshot snap, lifecycle::AppLifecycleState state);
  QCoro::Task<void> onWindowClose(Snapshot snap);
  QCoro::Task<void> end(Session session, qint64 endAtMs, std::optional<Snapshot> finalSample);

  // The open session's book time and counters.
  void sample(OpenSession& s, qint64 nowMs, qint64 positionMs);
  void openRange(OpenSession& s, qint64 positionMs);
  void closeRange(OpenSession& s);
  void stepEvents(OpenSession& s, qint64 nowMs);
  void stopPlaying(OpenSession& s, qint64 atMs);
  void addEvent(OpenSession& s, qint64 positionMs, qint64 atMs);
  void startTicker();
  void stopTicker();
  void armGapTimer(const QString& sessionId);
  QCoro::Task<void> flush(Session session, qint64 atMs);
  QCoro::Task<qint64> wordsFor(const OpenSession& s, qint64 fromMs, qint64 toMs);
  void publish();
  void refreshAnalytics();

  SessionTrackerParts parts_;
  bool alive_ = true;
  Session active_;
  audio::PlayerMode mode_ = audio::PlayerMode::cover;
  std::optional<lifecycle::AppLifecycleState> lifecycle_;
  std::unique_ptr<PeriodicTimer> ticker_;
  std::unique_ptr<clock::ClockTimer> gapTimer_;
  storage::AsyncQueue chain_;
  std::optional<qint64> ignorePauseUntil_;
  std::optional<double> lastSpeedSeen_;
  std::optional<std::optional<int>> lastSourceIndexSeen_;
  std::optional<std::pair<std::optional<QString>, bool>> lastPlayerSeen_;
  std::optional<player::SmartRewindEvent> lastRewindSeen_;
  std::unique_ptr<QObject> subscriptions_;
};

// Kept for the life of the process. Rebuilt (without an open session) when
// the database, the playback signals or the session clock is replaced.
extern const services::NotifierProvider<SessionTrackerNotifier> sessionTrackerProvider;

}  // namespace vn::analytics
