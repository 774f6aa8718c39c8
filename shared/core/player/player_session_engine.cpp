// The session's subscriptions to the engine for one generation: the 5 s save,
// the listening place, player states (transport, pause marker, end of book),
// playback events, item changes and positions; and the smart rewind after a
// pause.
#include "shared/core/player/player_session.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/player/playback_state_error.h"
#include "shared/core/player/resume_points.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/services/async_value.h"

#include <algorithm>
#include <cstdlib>

namespace vn::player {

using audio::AudioTopology;
using audio::ProcessingState;
using diagnostics::AppLog;

// Runs as the last step of a load. The callbacks capture book, chapters, timeline and generation
// by value, so they keep working on the layout they were started with; the handlers compare book
// and generation against the current session to drop late deliveries.
void PlayerSessionNotifier::startPersistence(const QString& bookId, const Chapters& chapters, int generation) {
  if (!isCurrentSession(bookId, generation)) return;
  persistTimer_ = s_.clock->createTimer();
  armSaveTimer(generation);
  cancelSubscriptions();
  lastIndex_ = s_.player->currentIndex();
  indexPositions_.clear();
  // publishLoaded has normally set timeline_ by now; otherwise the chapters are laid out again
  // with the duration held in the state.
  const Timeline timeline = timeline_ ? *timeline_ : Timeline::fromChapters(*s_.paths, chapters, state().durationMs);

  auto player = s_.player;
  // The listening place follows every move and every change of the engine.
  subscriptions_.push_back(
      services::listen<Ms>(player->positionStream(), this, [this](const Ms&) { notePlace(); }));
  subscriptions_.push_back(
      services::listen<audio::PlayerState>(player->playerStateStream(), this, [this](const auto&) { notePlace(); }));
  subscriptions_.push_back(services::listen<std::optional<int>>(player->currentIndexStream(), this,
                                                                [this](const auto&) { notePlace(); }));
  subscriptions_.push_back(services::listen<audio::PlaybackEvent>(
      player->playbackEventStream(), this, [this, bookId, chapters, timeline, generation](const auto& event) {
        onPlaybackEvent(bookId, chapters, timeline, generation, event);
      }));
  // With separate files the engine's item index tells the chapter. In an embedded timeline one
  // source holds the whole book, so the index stays put across chapter borders and the chapter has
  // to be worked out from the position.
  if (timeline.topology() != AudioTopology::embeddedTimeline) {
    // Held through a shared pointer because the lambda's captures are const and the last index
    // must survive from one delivery to the next. Indexes 0, 0, 1 lead to two calls, for 0 and for
    // 1.
    auto seen = std::make_shared<std::optional<std::optional<int>>>();
    subscriptions_.push_back(services::listen<std::optional<int>>(
        player->currentIndexStream(), this, [this, bookId, chapters, generation, seen](const auto& index) {
          if (*seen == index) return;  // distinct values only
          *seen = index;
          onCurrentIndex(bookId, chapters, generation, index);
        }));
  } else {
    subscriptions_.push_back(services::listen<Ms>(
        player->positionStream(), this, [this, bookId, chapters, timeline, generation](const Ms& position) {
          handleEmbeddedPosition(bookId, chapters, timeline, generation, position);
        }));
  }
  subscriptions_.push_back(services::listen<audio::PlayerState>(
      player->playerStateStream(), this,
      [this, bookId, chapters, timeline, generation](const auto& engine) {
        // Detached, so a later engine state can begin while an earlier one is still waiting for a
        // save or a seek. That is why the handlers below check the session again after their
        // waits.
        diagnostics::runDetached(onPlayerState(bookId, chapters, timeline, engine, generation));
      },
      [this, bookId, generation](std::exception_ptr error) {
        AppLog::error(QStringLiteral("player-engine"), error);
        engineFailed(bookId, generation, error);
      }));
}

void PlayerSessionNotifier::armSaveTimer(int generation) {
  if (!persistTimer_) return;
  persistTimer_->start(kSaveInterval, [this, generation] {
    // A tick left over from a superseded load ends here without arming another, which stops the
    // chain for that generation.
    if (!isCurrentLoad(generation)) return;
    // Armed before the save starts, so neither a slow save nor a failing one delays or ends the
    // ticks.
    armSaveTimer(generation);
    // A failed save is nobody's to catch here: it reaches the hooks for
    // uncaught errors, and the next tick tries again.
    diagnostics::runDetached(flushNow());
  });
}

// Outer shell of handlePlayerState: it keeps the notifier alive across the suspensions and turns
// an exception into a log line. A save that fails on pause therefore ends here, unlike one started
// by the timer. The parameters are values because the stream's callback returns before the
// coroutine is done.
QCoro::Task<void> PlayerSessionNotifier::onPlayerState(QString bookId, Chapters chapters, Timeline timeline,
                                                       audio::PlayerState engine, int generation) {
  auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    co_await handlePlayerState(bookId, chapters, timeline, engine, generation);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) AppLog::error(QStringLiteral("player-state"), AppLog::errorTypeName(failure));
}

// Handles three cases: ready but not playing stamps the pause and saves, ready and playing may
// rewind, completed finishes the last chapter. In other processing states nothing happens beyond
// the transport update. It relies on onPlayerState to keep the notifier alive.
QCoro::Task<void> PlayerSessionNotifier::handlePlayerState(QString bookId, Chapters chapters, Timeline timeline,
                                                           audio::PlayerState engine, int generation) {
  if (!isCurrentSession(bookId, generation)) co_return;
  syncTransport(bookId, engine);
  const bool ready = engine.processingState == ProcessingState::ready;
  if (!engine.playing && ready) {
    // A book that has not played since its load is not paused now: the
    // marker keeps the time of the pause that came before.
    if (heardSinceLoad_) {
      const QString key = prefs::PrefsKeys::pausedAtFor(bookId);
      const qint64 now = s_.clock->nowMs();
      co_await s_.prefs->setInt(key, now);
    }
    // flushNow takes no book, so the session is checked again: another load may have begun while
    // the marker was being written.
    if (isCurrentSession(bookId, generation)) co_await flushNow();
    co_return;
  }
  if (engine.playing && ready) {
    heardSinceLoad_ = true;
    placeMoved_ = true;
    // Reached on every ready and playing state, yet one pause rewinds once, since the marker is
    // removed on first use. A load that plays has already consumed the marker in pickResumePoint.
    if (isCurrentSession(bookId, generation)) co_await applySmartRewind(bookId, chapters);
    co_return;
  }
  if (engine.processingState != ProcessingState::completed || !isCurrentSession(bookId, generation)) co_return;
  // The end of the last item: its chapter is complete whatever was heard of it.
  const int last = static_cast<int>(chapters.size()) - 1;
  int ordinal = 0;
  Ms position{0};
  if (timeline.topology() == AudioTopology::embeddedTimeline) {
    ordinal = timeline.chapterForSourcePosition(s_.player->position().count());
    // The chapter's full length stands in for the engine's position, which counts from the start
    // of the whole source.
    position = Ms{timeline.effectiveDurationMs(ordinal)};
  } else {
    // With 12 chapters and no index from the engine this gives 11. With an empty list last is -1,
    // and the inner max keeps the upper bound at 0, so clamp's bounds stay in order.
    ordinal = std::clamp(s_.player->currentIndex().value_or(last), 0, std::max(last, 0));
    position = s_.player->position();
  }
  co_await persistChapterPosition(bookId, chapters, ordinal, position, true);
}

QCoro::Task<void> PlayerSessionNotifier::applySmartRewind(QString bookId, Chapters chapters) {
  auto self = shared_from_this();
  const QString key = prefs::PrefsKeys::pausedAtFor(bookId);
  const std::optional<qint64> pausedAt = s_.prefs->getInt(key);
  if (!pausedAt || *pausedAt <= 0) co_return;
  // Removed before any seek, so a playing state that arrives during the rewind finds no marker and
  // returns. The marker is also spent when the steps below decide not to move.
  co_await s_.prefs->remove(key);
  const qint64 pauseMs = s_.clock->nowMs() - *pausedAt;
  if (!showsBook(bookId)) co_return;

  const PlayerSessionState s = state();
  const Timeline timeline = currentTimeline();
  const bool embedded = timeline.topology() == AudioTopology::embeddedTimeline;
  const int count = static_cast<int>(chapters.size());
  const auto [ordinal, local] = enginePlace(timeline, count);
  // The plan works in book-wide milliseconds, so a rewind can cross a chapter border. With
  // chapters of 600000 ms, a place 5000 ms into the second is 605000; a plan taking off 10000
  // targets 595000, which is ordinal 0 at offset 595000.
  const auto plan = smartRewindPlanForPause(globalMs(chapters, ordinal, local), s.durationMs, pauseMs);
  if (!plan) co_return;
  const int targetOrdinal = resumeIndex(chapters, plan->targetMs);
  const qint64 targetOffset = resumeOffset(chapters, plan->targetMs);
  const qint64 targetSource = timeline.sourcePositionForChapter(targetOrdinal, targetOffset);
  // Measured in the units the seek will use: source position for an embedded timeline, offset
  // within the file otherwise. Going back gives a negative number, hence the absolute value in the
  // check.
  const qint64 move = embedded ? targetSource - s_.player->position().count() : targetOffset - local;
  if (std::llabs(move) < kSmallestRewindMoveMs) co_return;

  std::exception_ptr failure;
  try {
    if (embedded) {
      co_await seekToOpen(Ms{targetSource}, std::nullopt);
      if (showsBook(bookId)) {
        // Read back after the seek, so the published chapter and positions are where the engine
        // landed, not where it was sent.
        const qint64 now = s_.player->position().count();
        const int reached = timeline.chapterForSourcePosition(now);
        publish(state().copyWith({.activeChapterOrdinal = reached,
                                  .chapterPosition = Ms{timeline.localPositionForSource(reached, now)},
                                  .sourcePosition = Ms{now}}));
      }
    } else if (targetOrdinal == ordinal && count > 0) {
      // The target lies in the file already open, so a plain seek is enough; the branch below has
      // to change the item as well.
      co_await seekToOpen(Ms{targetOffset}, std::nullopt);
    } else if (targetOrdinal >= 0 && targetOrdinal < count) {
      const db::BookChapter chapter = chapters[targetOrdinal];
      co_await seekIntoFile(targetOrdinal, chapter, targetOffset, sessionGeneration_, true, std::nullopt);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      // Rethrown to sort by type: a PlaybackStateError leaves just a breadcrumb, anything else is
      // logged as an error. Either way no rewind event is published, and the rewind is not tried
      // again because its marker is gone.
      std::rethrow_exception(failure);
    } catch (const PlaybackStateError&) {
      AppLog::breadcrumb(QStringLiteral("player: smart rewind skipped type=") + AppLog::errorTypeName(failure));
    } catch (...) {
      AppLog::error(QStringLiteral("player-rewind"), AppLog::errorTypeName(failure));
    }
    co_return;
  }
  // The seek may have outlasted the book; without this check another book's position would be
  // reported under this bookId.
  if (!showsBook(bookId)) co_return;

  int reachedOrdinal = 0;
  qint64 reachedLocal = 0;
  const qint64 position = s_.player->position().count();
  if (embedded) {
    reachedOrdinal = timeline.chapterForSourcePosition(position);
    reachedLocal = timeline.localPositionForSource(reachedOrdinal, position);
  } else {
    reachedOrdinal = std::clamp(s_.player->currentIndex().value_or(targetOrdinal), 0, std::max(count - 1, 0));
    reachedLocal = position;
  }
  // The place reached, turned back into book-wide time. For a target of 595000 with the engine at
  // 595040 in the first chapter, verifiedMs is 595040 and deltaMs 40. Listeners receive this value
  // rather than the requested one.
  const qint64 verified = timeline.globalPositionForChapter(reachedOrdinal, reachedLocal);
  AppLog::event(QStringLiteral("smart-rewind"),
                QStringLiteral("pauseMs=%1 rewindMs=%2 requestedMs=%3 verifiedMs=%4 deltaMs=%5")
                    .arg(pauseMs)
                    .arg(plan->rewindMs)
                    .arg(plan->targetMs)
                    .arg(verified)
                    .arg(verified - plan->targetMs),
                diagnostics::AppLogLevel::info);
  s_.smartRewindEvents->publish(bookId, verified);
}

}  // namespace vn::player
