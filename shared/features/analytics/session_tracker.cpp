// The listening recorder: its subscriptions, its chain of steps and the
// transitions between no session, playing and paused.
#include "shared/features/analytics/session_tracker.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/date_str.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/util/uuid/uuid_v4.h"
#include "shared/features/analytics/session_clock.h"
#include "shared/features/analytics/session_tracker_session.h"

#include <algorithm>

namespace vn::analytics {

using diagnostics::AppLog;
using lifecycle::AppLifecycleState;

namespace {

// An empty state equals none of the three, so an unknown lifecycle counts as foreground.
bool inBackground(std::optional<AppLifecycleState> state) {
  return state == AppLifecycleState::hidden || state == AppLifecycleState::paused ||
         state == AppLifecycleState::detached;
}

QDateTime localAt(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

}  // namespace

// The lifecycle is read from `parts_` because the parameter has been moved from by then; this
// relies on `parts_` being declared before `lifecycle_`.
SessionTrackerNotifier::SessionTrackerNotifier(SessionTrackerParts parts)
    : Notifier(SessionState{}), parts_(std::move(parts)), lifecycle_(parts_.lifecycle) {}

SessionTrackerNotifier::~SessionTrackerNotifier() { dispose(); }

// Needs a recorder already owned by a shared_ptr, since the handlers rest on weak_from_this and
// shared_from_this. The `subscriptions_` object is the context of the connections, so destroying
// it cuts them together.
void SessionTrackerNotifier::start() {
  subscriptions_ = std::make_unique<QObject>();
  QObject* context = subscriptions_.get();
  // Steps capture a strong reference, so a step that runs after its
  // handler keeps the recorder alive until it ends.
  std::weak_ptr<SessionTrackerNotifier> weak = weak_from_this();
  // Wraps a handler so that it does nothing once the recorder is destroyed or disposed. The
  // connections hold a weak reference and so do not keep the recorder alive themselves.
  auto withSelf = [weak](auto body) {
    return [weak, body](auto&&... args) {
      if (auto self = weak.lock(); self && self->alive_) body(*self, args...);
    };
  };
  PlaybackSignals* playback = parts_.playback.get();
  QObject::connect(playback, &PlaybackSignals::playingChanged, context,
                   withSelf([](SessionTrackerNotifier& self, bool playing) {
                     // The snapshot is taken when the signal arrives, not when the step runs. If
                     // play comes at 1 000 and the step waits 300 ms behind a database write,
                     // listening still counts from 1 000.
                     const Snapshot snap = self.see();
                     auto me = self.shared_from_this();
                     if (playing) {
                       self.queue([me, snap] { return me->handlePlay(snap); });
                     } else {
                       self.queue([me, snap] { return me->handleHalt(snap); });
                     }
                   }));
  QObject::connect(playback, &PlaybackSignals::speedChanged, context,
                   withSelf([](SessionTrackerNotifier& self, double speed) {
                     if (self.lastSpeedSeen_ == speed) return;
                     self.lastSpeedSeen_ = speed;
                     const Snapshot snap = self.see();
                     auto me = self.shared_from_this();
                     self.queue([me, snap, speed] { return me->onSpeed(snap, speed); });
                   }));
  QObject::connect(playback, &PlaybackSignals::sourceIndexChanged, context,
                   withSelf([](SessionTrackerNotifier& self, std::optional<int> index) {
                     // Repeats are dropped here, before a snapshot and a step are spent on them.
                     if (self.lastSourceIndexSeen_ == index) return;
                     self.lastSourceIndexSeen_ = index;
                     const Snapshot snap = self.see();
                     auto me = self.shared_from_this();
                     self.queue([me, snap] { return me->resample(snap); });
                   }));
  QObject::connect(playback, &PlaybackSignals::jumped, context,
                   withSelf([](SessionTrackerNotifier& self, SeekJump jump) {
                     const Snapshot snap = self.see();
                     auto me = self.shared_from_this();
                     self.queue([me, snap, jump] { return me->onJump(snap, jump); });
                   }));
  const auto& state = parts_.playerSession->state();
  // Seeded with the present state, so a first change that touches neither the book nor its
  // readiness queues nothing.
  lastPlayerSeen_ = std::make_pair(state.bookId, state.ready);
  QObject::connect(parts_.playerSession.get(), &services::NotifierBase::changed, context,
                   withSelf([](SessionTrackerNotifier& self) {
                     const auto& now = self.parts_.playerSession->state();
                     auto key = std::make_pair(now.bookId, now.ready);
                     if (self.lastPlayerSeen_ == key) return;
                     self.lastPlayerSeen_ = std::move(key);
                     const Snapshot snap = self.see();
                     auto me = self.shared_from_this();
                     self.queue([me, snap] { return me->onPlayerSessionChanged(snap); });
                   }));
  if (parts_.playerMode) {
    mode_ = parts_.playerMode->state();
    QObject::connect(parts_.playerMode.get(), &services::NotifierBase::changed, context,
                     withSelf([](SessionTrackerNotifier& self) {
                       const audio::PlayerMode mode = self.parts_.playerMode->state();
                       const Snapshot snap = self.see();
                       auto me = self.shared_from_this();
                       self.queue([me, snap, mode] { return me->onMode(snap, mode); });
                     }));
  }
  if (parts_.smartRewind) {
    // An event already there at the start counts as seen; otherwise the next change notice could
    // apply an old rewind to a new session.
    lastRewindSeen_ = parts_.smartRewind->state();
    QObject::connect(parts_.smartRewind.get(), &services::NotifierBase::changed, context,
                     withSelf([](SessionTrackerNotifier& self) {
                       const std::optional<player::SmartRewindEvent> event = self.parts_.smartRewind->state();
                       if (!event || event == self.lastRewindSeen_) return;
                       self.lastRewindSeen_ = event;
                       // The event carries its own book and position, so the time is enough and no
                       // full snapshot is taken.
                       const qint64 now = self.parts_.clock->nowMs();
                       auto me = self.shared_from_this();
                       self.queue([me, now, ev = *event] { return me->onSmartRewind(now, ev); });
                     }));
  }
  const Snapshot snap = see();
  // Playback that already runs gives no further playingChanged signal, so its session is started
  // from here.
  if (snap.playing) {
    auto me = shared_from_this();
    queue([me, snap] { return me->handlePlay(snap); });
  }
}

// Writes no end for an open session. To have it stored, await endOpenSession first: once `alive_`
// is false, that call returns at once and steps still waiting do nothing. Repeated calls are
// harmless, which the destructor relies on.
void SessionTrackerNotifier::dispose() {
  if (!alive_) return;
  alive_ = false;
  ticker_.reset();
  gapTimer_.reset();
  subscriptions_.reset();
}

SessionTrackerNotifier::Snapshot SessionTrackerNotifier::see() const {
  Snapshot snap;
  snap.nowMs = parts_.clock->nowMs();
  snap.phase = parts_.playback->phase();
  snap.playing = parts_.playback->isPlaying();
  snap.positionMs = parts_.playback->positionMs();
  snap.player = parts_.playerSession->state();
  const double speed = parts_.playback->currentSpeed();
  // A speed that is zero, negative or not a number becomes 1.0, so a session does not start with a
  // speed that would credit no time.
  snap.speed = speed > 0 ? speed : 1.0;
  return snap;
}

// The common path of the steps. An exception ends inside the guarded wrapper, where it is logged,
// so it neither reaches an awaiting caller such as endOpenSession nor keeps later steps from
// running.
QCoro::Task<void> SessionTrackerNotifier::enqueue(Step step) {
  auto me = shared_from_this();
  Step guarded = [me, step = std::move(step)]() -> QCoro::Task<void> {
    // Checked again when the step's turn comes, as the recorder may have been disposed while it
    // waited.
    if (!me->alive_) co_return;
    try {
      auto stepping = step();
      co_await std::move(stepping);
    } catch (...) {
      AppLog::error(QStringLiteral("session-recorder"), std::current_exception());
    }
  };
  auto running = chain_.run<void>(std::move(guarded));
  co_await std::move(running);
}

void SessionTrackerNotifier::queue(Step step) { diagnostics::runDetached(enqueue(std::move(step))); }

// Sends an empty step through the same chain, so it takes its turn behind the steps queued before
// it.
QCoro::Task<void> SessionTrackerNotifier::settled() {
  auto waiting = chain_.run<void>([]() -> QCoro::Task<void> { co_return; });
  co_await std::move(waiting);
}

// True only with an open session, so callers may use `active_` after it without a check of their
// own. A player without a book matches no session.
bool SessionTrackerNotifier::sameBook(const Snapshot& snap) const {
  return active_ && snap.player.bookId == active_->bookId;
}

void SessionTrackerNotifier::onAppLifecycleChanged(AppLifecycleState state) {
  const Snapshot snap = see();
  auto me = shared_from_this();
  queue([me, snap, state] { return me->onLifecycle(snap, state); });
}

QCoro::Task<void> SessionTrackerNotifier::endOpenSession() {
  if (!alive_) co_return;
  // Taken before the step is queued, so the session ends at the moment of the call even if earlier
  // steps delay the write.
  const Snapshot snap = see();
  auto me = shared_from_this();
  auto ending = enqueue([me, snap] { return me->onWindowClose(snap); });
  co_await std::move(ending);
}

// Opens a short window in which one pause is not counted; handleHalt uses it up. A second call
// moves the deadline rather than adding another waiver.
qint64 SessionTrackerNotifier::ignoreNextPause() {
  ignorePauseUntil_ = parts_.clock->nowMs() + kIgnorePauseMs;
  return *ignorePauseUntil_;
}

// Empty while startSession is still writing the row, and again as soon as end() begins, before its
// last flush is done.
std::optional<QString> SessionTrackerNotifier::openSessionId() const {
  if (!active_) return std::nullopt;
  return active_->id;
}

QCoro::Task<qint64> SessionTrackerNotifier::repairOrphans(db::AnalyticsDao& dao, qint64 nowMs) {
  auto repairing = dao.closeOrphanSessions(localAt(nowMs - kOrphanAgeMs));
  co_return co_await std::move(repairing);
}

// ---- steps ----

QCoro::Task<void> SessionTrackerNotifier::startSession(Snapshot snap) {
  if (!snap.player.bookId) co_return;
  // Built aside and made active only after the row is stored. If the transaction fails, enqueue
  // logs the error and no session is left open without a row.
  auto s = std::make_shared<OpenSession>();
  s->id = uuid::uuidV4();
  s->bookId = *snap.player.bookId;
  s->title = snap.player.title;
  s->startedAtMs = snap.nowMs;
  const QDateTime started = localAt(snap.nowMs);
  s->dayKey = db::dateStr(started);
  if (!snap.player.chapters.empty()) {
    s->timeline.emplace(snap.player.topology, snap.player.chapters, snap.player.durationMs);
  }
  s->durationMs = snap.player.durationMs;
  // The first sample measures its advance from here, so the position the book was opened at earns
  // no credit.
  s->startPositionMs = s->lastPositionMs = snap.positionMs;
  s->speed = snap.speed;
  s->playingSince = snap.nowMs;
  s->lastFlushAtMs = snap.nowMs;
  openRange(*s, snap.positionMs);

  db::ListeningSessionsCompanion::InsertOptions options;
  options.startPositionMs = s->startPositionMs;
  options.totalPlayedMs = qint64{0};
  options.thresholdReached = false;
  options.pauseCount = qint64{0};
  options.seekBackCount = qint64{0};
  options.readAlongMs = qint64{0};
  options.playbackSpeed = s->speed;
  db::ListeningSessionsCompanion row = db::ListeningSessionsCompanion::insert(s->id, s->bookId, started, options);
  const int hour = started.time().hour();
  db::AppDatabase& database = *parts_.db;
  // The hour count and the session row are written together or not at all. The row and the hour
  // are copied into the lambda, while the database is held by reference.
  QCoro::Task<void> writing = database.transaction([&database, row, hour](db::SqlExecutor& tx) -> QCoro::Task<void> {
    db::AnalyticsDao dao(database, tx);
    auto counting = dao.recordActivityHour(hour);
    co_await std::move(counting);
    auto creating = dao.createSession(row);
    co_await std::move(creating);
  });
  co_await std::move(writing);

  active_ = s;
  publish();
  if (parts_.bus) parts_.bus->add(events::SessionStarted{s->id, s->bookId});
  // The publish and the bus event call out to other code, so the session is checked again before a
  // ticker is started for it.
  if (active_ == s && s->playingSince) startTicker();
}

// The order of the checks matters: a session of another book, or one paused too long, is closed
// first, so that the same play can then open a new one. What is left is either a resume or a
// repeated play.
QCoro::Task<void> SessionTrackerNotifier::handlePlay(Snapshot snap) {
  if (active_ && !sameBook(snap)) {
    // A paused session ends at its pause, so the time until the other book began is not part of
    // it.
    QCoro::Task<void> ending = end(active_, active_->pausedAt.value_or(snap.nowMs), std::nullopt);
    co_await std::move(ending);
  }
  // Does not depend on the gap timer having run. Paused at 0 and played at 600 000, the old
  // session ends at 0 and a new one starts; at 599 999 it is resumed.
  if (active_ && active_->pausedAt && pauseGapElapsed(*active_->pausedAt, snap.nowMs)) {
    QCoro::Task<void> ending = end(active_, *active_->pausedAt, std::nullopt);
    co_await std::move(ending);
  }
  if (!active_) {
    // If the book is not ready yet, nothing starts here; onPlayerSessionChanged starts the session
    // once it is.
    if (snap.player.ready && snap.player.bookId) {
      QCoro::Task<void> starting = startSession(snap);
      co_await std::move(starting);
    }
    co_return;
  }
  OpenSession& s = *active_;
  // Already playing: a repeated play must not reset the measuring points, or the time since the
  // last sample would be lost.
  if (!s.pausedAt) co_return;
  // Nothing is credited for the pause; the heard stretch starts again here.
  gapTimer_.reset();
  s.pausedAt.reset();
  s.playingSince = snap.nowMs;
  s.lastPositionMs = snap.positionMs;
  openRange(s, snap.positionMs);
  startTicker();
  publish();
}

QCoro::Task<void> SessionTrackerNotifier::handleHalt(Snapshot snap) {
  if (!active_) co_return;
  Session session = active_;
  OpenSession& s = *session;
  if (snap.phase == PlaybackPhase::completed || snap.phase == PlaybackPhase::idle) {
    // A session that was already paused keeps the moment of its pause as its end; a running one
    // ends now.
    const qint64 endAt = s.playingSince || !s.pausedAt ? snap.nowMs : *s.pausedAt;
    std::optional<Snapshot> final;
    // The position is used as a last sample on completion but not when the player went idle.
    if (snap.phase == PlaybackPhase::completed) final = snap;
    QCoro::Task<void> ending = end(session, endAt, final);
    co_await std::move(ending);
    co_return;
  }
  // Already halted: the first pause time stands, so a repeated halt cannot extend the gap or be
  // counted twice.
  if (!s.playingSince) co_return;
  // Must come before stopPlaying, while the session still counts as playing, so that the stretch
  // since the last sample is credited.
  sample(s, snap.nowMs, snap.positionMs);
  stopPlaying(s, snap.nowMs);
  // The waiver is taken by the first halt to get here, whether or not it applies, so it cannot
  // linger and hide a later pause.
  const std::optional<qint64> deadline = std::exchange(ignorePauseUntil_, std::nullopt);
  const bool ignored = deadline && snap.nowMs <= *deadline;
  // A halt in another phase, such as loading, stops the clock and starts the gap like a pause but
  // does not raise the count.
  if (snap.phase == PlaybackPhase::paused && !ignored) ++s.pauseCount;
  s.pausedAt = snap.nowMs;
  publish();
  armGapTimer(s.id);
  QCoro::Task<void> flushing = flush(session, snap.nowMs);
  co_await std::move(flushing);
}

QCoro::Task<void> SessionTrackerNotifier::onTick(Snapshot snap) {
  // A tick queued just before a pause, an end or a change of book can run after it; it is dropped
  // here.
  if (!active_ || !active_->playingSince || !sameBook(snap)) co_return;
  Session session = active_;
  sample(*session, snap.nowMs, snap.positionMs);
  publish();
  // Ticks refresh the published state, but the database is written at this longer interval.
  if (snap.nowMs - session->lastFlushAtMs >= kFlushIntervalMs) {
    QCoro::Task<void> flushing = flush(session, snap.nowMs);
    co_await std::move(flushing);
  }
}

QCoro::Task<void> SessionTrackerNotifier::onGap(QString sessionId, qint64 nowMs) {
  // The timer's step may come late: the session may have been replaced or resumed since the timer
  // fired.
  if (!active_ || active_->id != sessionId || active_->playingSince || !active_->pausedAt) co_return;
  // Tested against the current pause, not the one the timer was armed for. If a resume and a new
  // pause at 599 995 were still queued when the timer fired at 600 000, this pause is 5 ms old and
  // the session stays open.
  if (!pauseGapElapsed(*active_->pausedAt, nowMs)) co_return;
  QCoro::Task<void> ending = end(active_, *active_->pausedAt, std::nullopt);
  co_await std::move(ending);
}

QCoro::Task<void> SessionTrackerNotifier::onJump(Snapshot snap, SeekJump jump) {
  if (!sameBook(snap)) co_return;
  OpenSession& s = *active_;
  // While paused there is no listening to credit; moving the last position is enough.
  if (!s.playingSince) {
    s.lastPositionMs = jump.toMs;
  } else {
    // Samples up to where normal playback would have been, then measures on from the target. A
    // jump from 110 000 to 400 000 after a last position of 100 000 samples the 10 000 before it
    // and leaves out the 290 000 skipped.
    sample(s, snap.nowMs, jump.fromMs);
    closeRange(s);
    s.lastPositionMs = jump.toMs;
    openRange(s, jump.toMs);
  }
  if (jump.toMs < jump.fromMs) {
    // A backward jump made by the smart rewind is not the listener's seek. The jump and the rewind
    // event can arrive in either order: this covers the event first, onSmartRewind the jump first.
    // Both the time and the target must be close.
    const bool fromRewind = s.lastSmartRewind && snap.nowMs - s.lastSmartRewind->first <= kSmartRewindWindowMs &&
                            std::llabs(jump.toMs - s.lastSmartRewind->second) <= kSmartRewindToleranceMs;
    if (fromRewind) {
      // Used up, so one rewind excuses one jump.
      s.lastSmartRewind.reset();
    } else {
      ++s.seekBackCount;
      // Kept so that a rewind event arriving shortly after can take this count back.
      s.lastSeekBack = std::make_pair(snap.nowMs, jump.toMs);
    }
  }
  publish();
  co_return;
}

QCoro::Task<void> SessionTrackerNotifier::onSmartRewind(qint64 nowMs, player::SmartRewindEvent event) {
  // A rewind in another book says nothing about this session's jumps.
  if (!active_ || active_->bookId != event.bookId) co_return;
  OpenSession& s = *active_;
  const bool matchesSeekBack = s.lastSeekBack && nowMs - s.lastSeekBack->first <= kSmartRewindWindowMs &&
                               std::llabs(s.lastSeekBack->second - event.positionMs) <= kSmartRewindToleranceMs;
  if (matchesSeekBack) {
    // The jump was counted before its cause was known, so the count is taken back. Clearing the
    // record keeps a second event from undoing the same jump again.
    s.seekBackCount = std::max<qint64>(s.seekBackCount - 1, 0);
    s.lastSeekBack.reset();
    publish();
  } else {
    s.lastSmartRewind = std::make_pair(nowMs, event.positionMs);
  }
  co_return;
}

QCoro::Task<void> SessionTrackerNotifier::onSpeed(Snapshot snap, double speed) {
  if (!active_) co_return;
  OpenSession& s = *active_;
  // The time so far counts at the old speed.
  if (s.playingSince) sample(s, snap.nowMs, snap.positionMs);
  // An unusable speed is ignored and the session keeps its previous one.
  if (std::isfinite(speed) && speed > 0) s.speed = speed;
  publish();
  co_return;
}

QCoro::Task<void> SessionTrackerNotifier::onMode(Snapshot snap, audio::PlayerMode mode) {
  // The time before the switch goes to the old mode.
  if (active_ && active_->playingSince && sameBook(snap)) {
    sample(*active_, snap.nowMs, snap.positionMs);
    publish();
  }
  // Set without an open session too, so that the next one starts with the right mode.
  mode_ = mode;
  co_return;
}

// Run when the source index changes, so a sample is taken at the change instead of waiting for the
// next tick.
QCoro::Task<void> SessionTrackerNotifier::resample(Snapshot snap) {
  if (active_ && active_->playingSince && sameBook(snap)) {
    sample(*active_, snap.nowMs, snap.positionMs);
    publish();
  }
  co_return;
}

QCoro::Task<void> SessionTrackerNotifier::onPlayerSessionChanged(Snapshot snap) {
  if (active_ && !sameBook(snap)) {
    const qint64 endAt = active_->playingSince || !active_->pausedAt ? snap.nowMs : *active_->pausedAt;
    QCoro::Task<void> ending = end(active_, endAt, snap);
    co_await std::move(ending);
  }
  // The counterpart of handlePlay for playback that began before its book was ready, and for a new
  // book taking over while playing.
  if (!active_ && snap.player.ready && snap.player.bookId && snap.playing) {
    QCoro::Task<void> starting = startSession(snap);
    co_await std::move(starting);
  }
}

QCoro::Task<void> SessionTrackerNotifier::onLifecycle(Snapshot snap, AppLifecycleState state) {
  // Samples before `lifecycle_` changes, so the time up to the switch is measured under the old
  // state.
  if (active_ && active_->playingSince) {
    sample(*active_, snap.nowMs, snap.positionMs);
    publish();
  }
  // Read before the assignment below; afterwards the move into the background could no longer be
  // told from staying there.
  const bool wasBackground = inBackground(lifecycle_);
  lifecycle_ = state;
  // A playing session goes on in the background; the rules below concern paused ones.
  if (!active_ || active_->playingSince || !active_->pausedAt) co_return;
  const qint64 pausedAt = *active_->pausedAt;
  const bool toBackground = !wasBackground && inBackground(state);
  // Catches a pause that outlasted the gap without its timer having ended the session. Paused at 0
  // and resumed at 600 000, it ends at 0.
  const bool backAfterGap = state == AppLifecycleState::resumed && pauseGapElapsed(pausedAt, snap.nowMs);
  if (toBackground || backAfterGap) {
    QCoro::Task<void> ending = end(active_, pausedAt, std::nullopt);
    co_await std::move(ending);
  }
}

QCoro::Task<void> SessionTrackerNotifier::onWindowClose(Snapshot snap) {
  if (!active_) co_return;
  const bool playing = active_->playingSince.has_value();
  const qint64 endAt = playing || !active_->pausedAt ? snap.nowMs : *active_->pausedAt;
  std::optional<Snapshot> final;
  // The final position is used only while the player still holds the session's book; another
  // book's position would mean nothing on this one's timeline.
  if (playing && sameBook(snap)) final = snap;
  QCoro::Task<void> ending = end(active_, endAt, final);
  co_await std::move(ending);
}

// The one way a session closes. It takes the session by value, which keeps the object alive after
// `active_` is cleared, and ignores a session that is no longer the active one, so a session ends
// once.
QCoro::Task<void> SessionTrackerNotifier::end(Session session, qint64 endAtMs, std::optional<Snapshot> finalSample) {
  if (!session || session != active_) co_return;
  OpenSession& s = *session;
  // Cleared before the flush is awaited, so code that runs during the write no longer sees the
  // session as open.
  active_.reset();
  gapTimer_.reset();
  if (s.playingSince) {
    // The last sample needs the session still playing, so it comes before stopPlaying.
    if (finalSample) sample(s, finalSample->nowMs, finalSample->positionMs);
    stopPlaying(s, finalSample ? finalSample->nowMs : endAtMs);
  }
  // A failed write is logged here rather than left to enqueue, so the state is still cleared,
  // SessionEnded still goes out, and handlePlay can go on to start the next session.
  try {
    QCoro::Task<void> flushing = flush(session, endAtMs);
    co_await std::move(flushing);
  } catch (...) {
    AppLog::error(QStringLiteral("session-recorder-end"), std::current_exception());
  }
  publish();
  if (parts_.bus) parts_.bus->add(events::SessionEnded{s.id, s.bookId, s.playedMs >= kMeaningfulSessionMs});
  // A session without credited listening adds no played time, so the refresh is skipped.
  if (s.playedMs > 0) refreshAnalytics();
}

// ---- the open session ----

void SessionTrackerNotifier::startTicker() {
  std::weak_ptr<SessionTrackerNotifier> weak = weak_from_this();
  // Assigning a new timer destroys the previous one and thereby cancels it, so two tickers do not
  // run side by side. The callback holds a weak reference because the recorder owns the timer, and
  // a strong one would keep both alive for good.
  ticker_ = parts_.clock->periodic(kTickInterval, [weak] {
    auto self = weak.lock();
    if (!self || !self->alive_) return;
    const Snapshot snap = self->see();
    self->queue([self, snap] { return self->onTick(snap); });
  });
}

void SessionTrackerNotifier::stopTicker() { ticker_.reset(); }

// Keeps the session's id so that onGap can tell a late step from one meant for the session now
// open. A new pause replaces the timer, so the gap is measured from the latest pause.
void SessionTrackerNotifier::armGapTimer(const QString& sessionId) {
  std::weak_ptr<SessionTrackerNotifier> weak = weak_from_this();
  gapTimer_ = parts_.clock->oneShot();
  gapTimer_->start(std::chrono::milliseconds(kPauseGapMs), [weak, sessionId] {
    auto self = weak.lock();
    if (!self || !self->alive_) return;
    // Read when the timer fires, so that a wait in the chain does not make the pause look longer.
    const qint64 now = self->parts_.clock->nowMs();
    self->queue([self, sessionId, now] { return self->onGap(sessionId, now); });
  });
}

// Without an open session the default state goes out, which clears the ended session's id and
// counters for observers.
void SessionTrackerNotifier::publish() {
  if (!alive_) return;
  if (!active_) {
    setState(SessionState{});
    return;
  }
  setState(active_->state());
}

void SessionTrackerNotifier::refreshAnalytics() {
  if (!alive_ || !parts_.refreshAnalytics) return;
  parts_.refreshAnalytics();
}

}  // namespace vn::analytics
