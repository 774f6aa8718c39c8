// The player session's bookkeeping: guards, the transport, play requests,
// leases, discarding a book and disposal.
#include "shared/core/player/player_session.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"

#include <algorithm>

namespace vn::player {

using audio::ProcessingState;
using diagnostics::AppLog;

// Keeps the session consistent while its asynchronous steps overlap. Steps compare the generation
// they started with against sessionGeneration_ after a wait, and cancelPersistence() raises it to
// make the older ones stop. Engine states and play failures become transports, which are queued
// and published once per event loop turn; an engine that lost its sources is published at once.
// Each publish also refreshes the listening place. Discarding and teardown end the generation
// before they release the leases.
PlayerSessionNotifier::PlayerSessionNotifier(PlayerSessionServices services)
    : Notifier(PlayerSessionState::idle()), s_(std::move(services)) {}

PlayerSessionNotifier::~PlayerSessionNotifier() = default;

bool PlayerSessionNotifier::isCurrentLoad(int generation) const {
  return live_ && generation == sessionGeneration_;
}

bool PlayerSessionNotifier::isCurrentSession(const QString& bookId, int generation) const {
  return isCurrentLoad(generation) && state().bookId == bookId;
}

// Asks only about the book, not the generation, which is enough for transports: they describe what
// is shown.
bool PlayerSessionNotifier::showsBook(const QString& bookId) const { return live_ && state().bookId == bookId; }

// Besides stopping older steps, this drops what belongs to one load: the save timer, engine
// subscriptions, index tracking and timeline. Until a new timeline is set, currentTimeline()
// builds one from the state's chapters.
void PlayerSessionNotifier::cancelPersistence() {
  ++sessionGeneration_;
  persistTimer_.reset();
  cancelSubscriptions();
  lastIndex_.reset();
  pendingJump_.reset();
  indexPositions_.clear();
  timeline_.reset();
}

void PlayerSessionNotifier::cancelSubscriptions() {
  // Dropping a connection handle does not disconnect it, so each is disconnected before the list
  // is cleared.
  for (const auto& connection : subscriptions_) QObject::disconnect(connection);
  subscriptions_.clear();
}

void PlayerSessionNotifier::requestPlay(const QString& bookId, int generation) {
  if (!isCurrentSession(bookId, generation)) return;
  diagnostics::runDetached(playRequest(bookId, generation));
}

QCoro::Task<void> PlayerSessionNotifier::playRequest(QString bookId, int generation) {
  // Holds the session alive until the coroutine ends, even if its owner lets go during the wait.
  auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    co_await s_.player->play();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  AppLog::error(QStringLiteral("player-play"), failure);
  // The failure is logged in any case, but must not mark a book loaded since.
  if (!isCurrentSession(bookId, generation)) co_return;
  // An engine that holds nothing lost the book before playback could start.
  if (s_.player->processingState() == ProcessingState::idle) {
    engineFailed(bookId, generation, failure);
    co_return;
  }
  // The engine still holds its sources, so the book stays ready and only the transport shows the
  // error.
  setTransport({bookId, false, false, false, failure});
}

void PlayerSessionNotifier::engineFailed(const QString& bookId, int generation, std::exception_ptr error) {
  if (!isCurrentSession(bookId, generation)) return;
  // This raises the generation, so a second report of the same failure is turned away by the check
  // above.
  cancelPersistence();
  // Also when the engine fails inside the load's own play request: the load
  // is over, and the next one must run.
  if (loadingBookId_ == bookId) loadingBookId_.reset();
  // A transport still waiting would otherwise be published after the failure and replace its
  // error.
  queuedTransport_.reset();
  PlayerSessionState failed = state().withTransport({bookId, false, false, false, error});
  failed.ready = false;
  publish(std::move(failed));
}

void PlayerSessionNotifier::syncTransport(const QString& bookId, const audio::PlayerState& engine) {
  if (!showsBook(bookId)) return;
  const bool completed = engine.processingState == ProcessingState::completed;
  // The error as last set, published or still queued.
  const std::exception_ptr current = queuedTransport_ ? queuedTransport_->error : state().error;
  // An error stays until the engine is both playing and ready; playing while still buffering does
  // not clear it.
  const std::exception_ptr error = engine.playing && engine.processingState == ProcessingState::ready ? nullptr : current;
  // Still opening or filling its buffer; an idle, ready or finished engine is not loading.
  const bool opening =
      engine.processingState == ProcessingState::loading || engine.processingState == ProcessingState::buffering;
  setTransport({bookId, opening && !error, engine.playing, completed, error});
}

void PlayerSessionNotifier::setTransport(BookTransportState transport) {
  // The queued call below dereferences bookId and relies on this check.
  if (!transport.bookId || !showsBook(*transport.bookId)) return;
  // Published after the current turn of the event loop, so a screen drawing
  // now sees one consistent state; transports set meanwhile coalesce into
  // the latest.
  const bool scheduled = queuedTransport_.has_value();
  queuedTransport_ = std::move(transport);
  if (scheduled) return;
  // With this object as context, Qt drops the queued call if the session is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        std::optional<BookTransportState> next = std::exchange(queuedTransport_, std::nullopt);
        // engineFailed() may have emptied the queue since, or another book may be shown by now.
        if (!next || !showsBook(*next->bookId)) return;
        publish(state().withTransport(std::move(*next)));
      },
      Qt::QueuedConnection);
}

QCoro::Task<void> PlayerSessionNotifier::replaceAudioLeases(Leases next) {
  // The new leases are in place before the first wait, so calls let in meanwhile already find
  // them.
  Leases old = std::exchange(leases_, std::move(next));
  co_await closeAudioLeases(std::move(old));
}

// Owns its list and uses no session members, so teardown() can let it run on by itself. The try
// sits inside the loop: one lease that fails to close does not keep the others open.
QCoro::Task<void> PlayerSessionNotifier::closeAudioLeases(Leases leases) {
  for (const auto& lease : leases) {
    try {
      co_await lease->close();
    } catch (...) {
      // Closing never fails the session.
      diagnostics::ignoreFailure("player.closeLease");
    }
  }
}

PlayerSessionNotifier::Timeline PlayerSessionNotifier::currentTimeline() const {
  if (timeline_) return *timeline_;
  return Timeline::fromChapters(*s_.paths, state().chapters, state().durationMs);
}

// With an embedded timeline the engine's position runs through one file and is converted to a
// chapter and a place in it. Otherwise each item is a chapter, so the index is the ordinal and the
// position is already local.
std::pair<int, qint64> PlayerSessionNotifier::enginePlace(const Timeline& timeline, int chapterCount) const {
  const qint64 position = s_.player->position().count();
  if (timeline.topology() == audio::AudioTopology::embeddedTimeline) {
    const int ordinal = timeline.chapterForSourcePosition(position);
    return {ordinal, timeline.localPositionForSource(ordinal, position)};
  }
  const int index = s_.player->currentIndex().value_or(0);
  // With 5 chapters an index of 7 becomes 4; with none, the inner max keeps the upper bound at 0,
  // as clamp needs.
  return {std::clamp(index, 0, std::max(chapterCount - 1, 0)), position};
}

ListeningPlace PlayerSessionNotifier::notePlace() {
  ListeningPlace place;
  const PlayerSessionState& s = state();
  // An engine that lost its sources reads as the start of the first
  // chapter: that is nobody's place.
  const bool held = live_ && s.ready && s.bookId && !s.chapters.empty() && s_.player &&
                    s_.player->processingState() != ProcessingState::idle;
  if (held) {
    const Timeline timeline = currentTimeline();
    const auto [ordinal, local] = enginePlace(timeline, static_cast<int>(s.chapters.size()));
    place.bookId = s.bookId;
    place.positionMs = timeline.globalPositionForChapter(ordinal, local);
    place.chapterOrdinal = ordinal;
    place.chapterPositionMs = local;
    place.durationMs = s.durationMs;
    place.playRequested = s_.player->playing();
    place.finished = s_.player->processingState() == ProcessingState::completed;
    place.playing = place.playRequested && !place.finished && !s.error;
  }
  // An empty place is handed over too, which clears the last one when the book is no longer held.
  if (s_.place) s_.place->set(place);
  return place;
}

QCoro::Task<void> PlayerSessionNotifier::discardBook(QString bookId) {
  auto self = shared_from_this();
  // The book may be shown, still loading, or both; a request about any other book changes nothing.
  if (state().bookId != bookId && loadingBookId_ != bookId) co_return;
  bookWatch_.reset();
  artworkPath_.reset();
  ++retagGeneration_;
  loadingBookId_.reset();
  cancelPersistence();
  try {
    co_await s_.player->stop();
  } catch (...) {
    diagnostics::ignoreFailure("player.stop");
  }
  Leases none;
  co_await replaceAudioLeases(std::move(none));
  // teardown() may have run during the waits above, and nothing is published after it.
  if (!live_) co_return;
  // Another book may have been published during the waits, so the state and the now-playing entry
  // are each cleared only if still about this one.
  if (state().bookId == bookId) publish(PlayerSessionState::idle());
  const auto& shown = s_.nowPlaying->state();
  if (shown && shown->bookId == bookId) s_.nowPlaying->set(std::nullopt);
}

void PlayerSessionNotifier::teardown() {
  // Comes first: notePlace() then reports an empty place, and suspended steps fail their
  // generation check when they resume.
  live_ = false;
  cancelPersistence();
  notePlace();
  bookWatch_.reset();
  diagnostics::runDetached(closeAudioLeases(std::exchange(leases_, {})));
}

}  // namespace vn::player
