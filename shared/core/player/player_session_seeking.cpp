// Moving the place: verified seeks, global seeks, chapter jumps, and the
// session's answer to the engine's own moves between items and across
// chapter marks.
#include "shared/core/player/player_session.h"

#include "shared/core/audio/audio_diagnostics.h"
#include "shared/core/audio/audio_session.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/player/playback_state_error.h"
#include "shared/core/player/resume_points.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/util/clock/clock_delay.h"

#include <QCoro/QCoroTimer>

#include <algorithm>

namespace vn::player {

using audio::AudioTopology;
using diagnostics::AppLog;

namespace {

// Moves the playing place and keeps the published state in line with where the engine really is.
// Global seeks and chapter jumps translate the wanted place for the loaded topology, then go
// through a verified seek that either insists on its target or accepts a known landing elsewhere.
// The engine's own reports come in through the event handlers, which publish the place and save a
// chapter that was left. Waits can let another action in, so the code compares session, seek and
// jump generations afterwards. The pending jump and last index keep a programmatic move from being
// taken for natural playback.
PlaybackStateError unverifiedSeek(const audio::SeekVerificationResult& result) {
  return PlaybackStateError(QStringLiteral("Audio seek could not be verified: target=%1ms actual=%2ms delta=%3ms")
                                .arg(result.target.count())
                                .arg(result.actual.count())
                                .arg(result.deltaMs()));
}

// The two topologies address places differently. In an embedded timeline chapters are stretches of
// the source and need translation to a source position; otherwise the chapter ordinal also serves
// as the engine's item index.
bool isEmbedded(const audio::ChapterTimeline& timeline) {
  return timeline.topology() == AudioTopology::embeddedTimeline;
}

}  // namespace

// ---- guarded seeks ----

std::optional<QString> PlayerSessionNotifier::sourceFileTypeAt(std::optional<int> index) const {
  if (sourceFileTypes_.empty()) return std::nullopt;
  // Without an index the engine's current item counts, or item 0 if it has none. The clamp keeps
  // the lookup inside the list: with 3 file types, index 5 reads entry 2.
  int i = index ? *index : s_.player->currentIndex().value_or(0);
  i = std::clamp(i, 0, static_cast<int>(sourceFileTypes_.size()) - 1);
  return sourceFileTypes_[i];
}

QCoro::Task<PlayerSessionNotifier::SeekResult> PlayerSessionNotifier::seekVerified(Ms position,
                                                                                   std::optional<int> index) {
  audio::SeekVerifyOptions options;
  options.index = index;
  options.fileType = sourceFileTypeAt(index);
  auto clock = s_.clock;
  // Waiting between checks goes through the session's clock, so replacing that clock also controls
  // the timing of verification.
  options.wait = [clock](Ms delay) { return clock::sleepFor(clock, delay); };
  auto player = s_.player;
  auto settling = s_.seekSettling;
  co_return co_await audio::seekAndVerify(player, position, settling, options);
}

QCoro::Task<PlayerSessionNotifier::SeekResult> PlayerSessionNotifier::seekChecked(Ms position,
                                                                                  std::optional<int> index) {
  const SeekResult result = co_await seekVerified(position, index);
  // The strict form: a landing away from the target is an error even when its position is known.
  if (!result.verified()) throw unverifiedSeek(result);
  co_return result;
}

QCoro::Task<PlayerSessionNotifier::SeekResult> PlayerSessionNotifier::seekToOpen(Ms position,
                                                                                 std::optional<int> index) {
  const SeekResult result = co_await seekVerified(position, index);
  if (result.verified()) co_return result;
  // The lenient form throws only if it is unknown where the seek ended. Callers can therefore
  // receive an unverified result and must test verified() before publishing the target as the
  // place.
  if (!result.hasLanding()) throw unverifiedSeek(result);
  AppLog::breadcrumb(QStringLiteral("player: seek kept where it landed deltaMs=%1").arg(result.deltaMs()));
  co_return result;
}

// Not a conditional expression over two co_awaits: GCC 12 destroys the
// result of such an expression twice.
QCoro::Task<PlayerSessionNotifier::SeekResult> PlayerSessionNotifier::seekEither(Ms position, int index,
                                                                                bool toOpen) {
  if (toOpen) co_return co_await seekToOpen(position, index);
  co_return co_await seekChecked(position, index);
}

QCoro::Task<std::optional<PlayerSessionNotifier::SeekResult>> PlayerSessionNotifier::seekToChapter(
    int ordinal, db::BookChapter chapter, qint64 offset, int generation, bool secondSeek,
    std::optional<int> chapterJumpGeneration, bool toOpen) {
  auto self = shared_from_this();
  // An empty result means the request was overtaken before a seek was issued, which differs from a
  // seek that landed elsewhere.
  if (generation != sessionGeneration_) co_return std::nullopt;
  if (chapterJumpGeneration && *chapterJumpGeneration != chapterJumpGeneration_) co_return std::nullopt;
  const Ms target{offset};
  const SeekResult first = co_await seekEither(target, ordinal, toOpen);
  // A chapter that starts at 0 and has no end mark is taken as a whole file, so one seek is
  // enough. One with startMs 0 and endMs 600000 is marked and may get the second seek.
  const bool marked = chapter.startMs != 0 || chapter.endMs.has_value();
  if (!secondSeek || !marked || offset <= 0 || !first.verified()) co_return first;
  // Some demuxers settle on a marked stretch only after a moment; a second
  // seek then lands where the first was meant to.
  co_await clock::sleepFor(s_.clock, kSecondSeekDelay);
  // During the delay the book may have changed or the engine moved to another item. A second seek
  // would then pull playback back, so the first result stands.
  if (generation != sessionGeneration_ || s_.player->currentIndex() != ordinal) co_return first;
  const SeekResult second = co_await seekEither(target, ordinal, toOpen);
  co_return second;
}

QCoro::Task<std::optional<PlayerSessionNotifier::SeekResult>> PlayerSessionNotifier::seekIntoFile(
    int ordinal, db::BookChapter chapter, qint64 offset, int generation, bool secondSeek,
    std::optional<int> chapterJumpGeneration) {
  auto self = shared_from_this();
  // The number tells overlapping seeks apart. The newest owns pendingJump_ and lastIndex_, and an
  // older one that finishes late leaves both alone.
  const int seek = ++seekGeneration_;
  // Must be set before the seek starts. While moving from item 2 to item 5, onPlaybackEvent drops
  // reports that still name item 2, and onCurrentIndex ignores index changes altogether.
  pendingJump_ = PendingJump{s_.player->currentIndex(), ordinal};
  // Set to the target in advance, so a later report of that item is no change and starts no
  // automatic transition.
  lastIndex_ = ordinal;
  std::optional<SeekResult> result;
  std::exception_ptr failure;
  try {
    result = co_await seekToChapter(ordinal, chapter, offset, generation, secondSeek, chapterJumpGeneration, true);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (seek == seekGeneration_) {
      pendingJump_.reset();
      // The move failed, so the preset index may be wrong. Going back to the engine's own index
      // lets the next natural change be recognised.
      if (generation == sessionGeneration_) lastIndex_ = s_.player->currentIndex();
    }
    std::rethrow_exception(failure);
  }
  if (seek != seekGeneration_) co_return result;
  pendingJump_.reset();
  // A skipped or unverified seek may have left the engine on another item, so its actual index
  // replaces the preset one.
  if (generation == sessionGeneration_ && (!result || !result->verified())) lastIndex_ = s_.player->currentIndex();
  co_return result;
}

// Turns a landing into a chapter ordinal and a position within that chapter. With separate files
// the reported position is already local to the chapter.
std::pair<std::optional<int>, qint64> PlayerSessionNotifier::landedPlace(const Timeline& timeline, int chapterCount,
                                                                         const SeekResult& result) {
  const qint64 actual = result.actual.count();
  if (isEmbedded(timeline)) {
    const int ordinal = timeline.chapterForSourcePosition(actual);
    return {ordinal, timeline.localPositionForSource(ordinal, actual)};
  }
  // The ordinal stays empty when the engine named no item; callers then fall back to the chapter
  // they asked for.
  if (!result.actualIndex) return {std::nullopt, actual};
  // The inner max keeps the upper bound from falling below 0 when there are no chapters. With 5
  // chapters, a reported index of 7 becomes 4.
  return {std::clamp(*result.actualIndex, 0, std::max(chapterCount - 1, 0)), actual};
}

// ---- global seeks ----

QCoro::Task<void> PlayerSessionNotifier::seekGlobal(Ms position) {
  // Only trySeekGlobal hands a report in, so concurrent seeks never report into it.
  std::shared_ptr<SeekReport> noReport;
  co_await seekGlobalReporting(position, noReport);
}

QCoro::Task<void> PlayerSessionNotifier::seekGlobalReporting(Ms position, std::shared_ptr<SeekReport> report) {
  auto self = shared_from_this();
  const PlayerSessionState s = state();
  // Without a ready book and its chapters the position cannot be mapped, so nothing is sought,
  // published or saved.
  if (!s.ready || !s.bookId || s.chapters.empty()) {
    if (report) report->landing = GlobalSeekLanding::notMoved;
    co_return;
  }
  const Timeline timeline = currentTimeline();
  const auto [ordinal, local] = timeline.chapterForGlobalPosition(position.count());
  std::optional<SeekResult> result;
  if (isEmbedded(timeline)) {
    const Ms source{timeline.sourcePositionForChapter(ordinal, local)};
    // No index is passed, because the chapter is already part of the source position.
    result = co_await seekToOpen(source, std::nullopt);
  } else {
    const db::BookChapter chapter = s.chapters[ordinal];
    result = co_await seekIntoFile(ordinal, chapter, local, sessionGeneration_, true, std::nullopt);
  }
  // Recorded before the check of the shown book, so the caller learns of the landing even if the
  // display has moved on.
  if (result && !result->verified() && report) report->landing = GlobalSeekLanding::elsewhere;
  if (!showsBook(*s.bookId)) co_return;
  // Must come before the save below, since flushNow returns early while this flag is unset.
  placeMoved_ = true;
  if (!result || result->verified()) {
    publish(state().copyWith({.activeChapterOrdinal = ordinal, .chapterPosition = Ms{local}}));
  } else {
    // Publishing the target here would show a place the engine is not at, so chapter and positions
    // come from the landing.
    const auto [landed, landedLocal] = landedPlace(timeline, static_cast<int>(s.chapters.size()), *result);
    publish(state().copyWith({.activeChapterOrdinal = landed.value_or(ordinal),
                              .chapterPosition = Ms{landedLocal},
                              .sourcePosition = result->actual}));
  }
  // The new place is saved as soon as the seek has settled: left to the
  // engine's next pause or the save timer, a quit within seconds lost it.
  co_await flushOnTheWay(QStringLiteral("player-save"));
}

// The form for callers that want an answer instead of an exception. A thrown seek is logged and
// becomes notMoved. A failed save does not, because flushOnTheWay logs it and returns normally.
QCoro::Task<GlobalSeekLanding> PlayerSessionNotifier::trySeekGlobal(Ms position) {
  auto self = shared_from_this();
  auto report = std::make_shared<SeekReport>();
  std::exception_ptr failure;
  try {
    co_await seekGlobalReporting(position, report);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return report->landing;
  AppLog::error(QStringLiteral("player-seek"), AppLog::errorTypeName(failure));
  co_return GlobalSeekLanding::notMoved;
}

// Removes the stored pause time for the shown book. It must be called before the play it is meant
// for, and without a book it does nothing.
void PlayerSessionNotifier::skipRewindOnNextPlay() {
  const std::optional<QString> bookId = state().bookId;
  if (!bookId) return;
  // The value goes from memory at once, before the play this precedes.
  diagnostics::runDetached(s_.prefs->remove(prefs::PrefsKeys::pausedAtFor(*bookId)));
}

// ---- chapter jumps ----

QCoro::Task<void> PlayerSessionNotifier::switchToChapterResume(QString bookId, int ordinal, ChapterPlace place) {
  auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    co_await resumeChapter(bookId, ordinal, place);
  } catch (...) {
    failure = std::current_exception();
  }
  // A jump overtaken by a newer one returns normally from resumeChapter, so it is not reported as
  // a failure.
  if (!failure) co_return;
  AppLog::error(QStringLiteral("player-chapter"), AppLog::errorTypeName(failure));
  // The notice is withheld once another book is shown, as it would concern a book the listener has
  // left.
  if (showsBook(bookId)) s_.chapterJumpFailures->publish(bookId);
}

QCoro::Task<void> PlayerSessionNotifier::resumeChapter(QString bookId, int ordinal, ChapterPlace place) {
  auto self = shared_from_this();
  // Counted before the first wait, so a newer jump stops this one at its next check.
  const int jump = ++chapterJumpGeneration_;
  // The old place is saved before the engine moves and before the chapter rows are read, so those
  // rows already carry it when the jump resumes the same chapter.
  co_await flushOnTheWay(QStringLiteral("player-save"));
  auto current = [&] { return live_ && jump == chapterJumpGeneration_ && state().bookId == bookId; };
  if (!current()) co_return;
  // A jump is never rewound: the pause before it does not count.
  const QString pausedKey = prefs::PrefsKeys::pausedAtFor(bookId);
  co_await s_.prefs->remove(pausedKey);
  if (!current()) co_return;
  // Rows are read anew because the session's copy dates from earlier and may hold old resume
  // positions.
  const Chapters rows = co_await s_.books->chaptersFor(bookId);
  if (!current()) co_return;

  const PlayerSessionState s = state();
  if (ordinal < 0 || ordinal >= static_cast<int>(s.chapters.size())) co_return;
  const auto freshRows = Timeline::fromChapters(*s_.paths, rows, s.durationMs);
  const Timeline fresh(freshRows.topology(), freshRows.logicalChapters(), s.durationMs);
  // The chapter is matched by its chapterIndex, since its ordinal in the fresh list may differ. A
  // negative result means it is not there, and the session's own row is used.
  const int found = playlistIndexForChapterIndex(fresh.chapters(), s.chapters[ordinal].chapterIndex);
  const db::BookChapter target = found >= 0 ? fresh.chapters()[found] : s.chapters[ordinal];
  const int generation = sessionGeneration_;
  // The session's timeline is preferred for translating places; the fresh one stands in when there
  // is none.
  const Timeline timeline = timeline_ ? *timeline_ : fresh;
  const qint64 offset = place == ChapterPlace::start ? 0 : chapterResumeOffset(target);

  if (isEmbedded(timeline)) {
    const int o = found >= 0 ? found : ordinal;
    const Ms source{timeline.sourcePositionForChapter(o, offset)};
    const SeekResult result = co_await seekToOpen(source, std::nullopt);
    if (showsBook(bookId)) {
      if (result.verified()) {
        publish(state().copyWith({.activeChapterOrdinal = o, .chapterPosition = Ms{offset}, .sourcePosition = source}));
      } else {
        const auto [landed, local] = landedPlace(timeline, static_cast<int>(state().chapters.size()), result);
        publish(state().copyWith(
            {.activeChapterOrdinal = landed.value_or(o), .chapterPosition = Ms{local}, .sourcePosition = result.actual}));
      }
    }
  } else {
    // Nothing is published here: with separate files, onPlaybackEvent publishes the new chapter
    // when the engine reports it. The jump number lets seekToChapter drop an overtaken request.
    co_await seekIntoFile(ordinal, target, offset, generation, false, jump);
  }

  // An overtaken jump must neither mark the place as moved nor start playback.
  if (jump != chapterJumpGeneration_ || !isCurrentSession(bookId, generation)) co_return;
  placeMoved_ = true;
  try {
    co_await audio::assertPlaybackSession();
  } catch (...) {
    diagnostics::ignoreFailure("player.playbackSession");
  }
  if (jump != chapterJumpGeneration_ || !isCurrentSession(bookId, generation)) co_return;
  const QString point = QStringLiteral("chapter-jump");
  if (s_.diagnostics) co_await s_.diagnostics->logSession(point);
  // A completed jump requests play even if the book was paused before it.
  requestPlay(bookId, generation);
}

// ---- engine event handlers ----

void PlayerSessionNotifier::onPlaybackEvent(const QString& bookId, const Chapters& chapters, const Timeline& timeline,
                                            int generation, const audio::PlaybackEvent& event) {
  // Events can still arrive for a book or load that has been replaced; they must not alter the
  // current state.
  if (!isCurrentSession(bookId, generation) || !event.currentIndex) return;
  const int index = *event.currentIndex;
  // An event from before a programmatic move still names the old item.
  if (pendingJump_ && pendingJump_->from == index && pendingJump_->to != index) return;
  if (index < 0 || index >= static_cast<int>(chapters.size())) return;
  // Kept per item because the engine has already moved on when a transition is handled.
  // handleAutomaticChapterTransition then saves the finished item from this entry.
  indexPositions_[index] = event.updatePosition;
  // The item index says nothing about the chapter inside an embedded source;
  // handleEmbeddedPosition publishes that instead.
  if (isEmbedded(timeline)) return;
  publish(state().copyWith({.activeChapterOrdinal = index,
                            .chapterPosition = event.updatePosition,
                            .sourcePosition = event.updatePosition}));
}

void PlayerSessionNotifier::onCurrentIndex(const QString& bookId, const Chapters& chapters, int generation,
                                           std::optional<int> index) {
  if (!isCurrentSession(bookId, generation)) return;
  if (!index || *index < 0 || *index >= static_cast<int>(chapters.size())) return;
  // Returning before the exchange below leaves lastIndex_ as seekIntoFile set it.
  if (pendingJump_) return;
  const std::optional<int> previous = std::exchange(lastIndex_, index);
  // A first report has no previous item to save. With lastIndex_ at 2, a report of 3 starts the
  // transition from 2 to 3, and a repeated 3 starts nothing.
  if (previous && *previous != *index) {
    diagnostics::runDetached(handleAutomaticChapterTransition(bookId, chapters, *previous, *index, generation));
  }
}

QCoro::Task<void> PlayerSessionNotifier::handleAutomaticChapterTransition(QString bookId, Chapters chapters, int from,
                                                                          int to, int generation) {
  auto self = shared_from_this();
  // Remembered so that a seek into a file made during the waits below cancels the automatic
  // resume.
  const int seek = seekGeneration_;
  // The finished item is saved where the engine last reported it.
  if (const auto it = indexPositions_.find(from); it != indexPositions_.end()) {
    const Ms reached = it->second;
    // The reported position decides completion. For a chapter of 600000 ms the 95 percent mark is
    // 570000, so a last report of 598000 completes it and one of 500000 stores only the place.
    co_await persistChapterPosition(bookId, chapters, from, reached);
  }
  // A zero wait hands control to the event loop once, so events already queued can be handled
  // before the engine's item is checked.
  co_await QCoro::sleepFor(Ms{0});
  if (!isCurrentSession(bookId, generation) || s_.player->currentIndex() != to || seek != seekGeneration_) co_return;
  try {
    const Chapters rows = co_await s_.books->chaptersFor(bookId);
    if (generation != sessionGeneration_ || to >= static_cast<int>(rows.size()) || seek != seekGeneration_) co_return;
    const db::BookChapter next = rows[to];
    const qint64 offset = chapterResumeOffset(next);
    // With no stored offset the engine is already at the right place. Otherwise the strict seek is
    // used, and its failure ends in the handler below. No pending jump is needed, as the engine is
    // on this item already.
    if (offset > 0) co_await seekToChapter(to, next, offset, generation, true, std::nullopt, false);
  } catch (...) {
    // Resuming the reached chapter is a nicety: playback goes on from its start.
    diagnostics::ignoreFailure("player.chapterResume");
  }
}

void PlayerSessionNotifier::handleEmbeddedPosition(const QString& bookId, const Chapters& chapters,
                                                   const Timeline& timeline, int generation, Ms position) {
  if (!isCurrentSession(bookId, generation) || chapters.empty()) return;
  const qint64 end = timeline.sourceEndMs();
  // An end below 1 gives no usable upper limit, so only negative positions are corrected. With an
  // end of 3600000, a report of 3600500 counts as 3600000.
  const qint64 x = end < 1 ? std::max<qint64>(position.count(), 0) : std::clamp<qint64>(position.count(), 0, end);
  const int reached = timeline.chapterForSourcePosition(x);
  const qint64 local = timeline.localPositionForSource(reached, x);
  // This copy must be taken before publishing, because the chapter being left and the position in
  // it are read from it afterwards.
  const PlayerSessionState s = state();
  const int left = s.activeChapterOrdinal;
  publish(s.copyWith({.activeChapterOrdinal = reached, .chapterPosition = Ms{local}, .sourcePosition = Ms{x}}));
  // Most reports stay within one chapter and end here. The bounds check covers a previous ordinal
  // that has no row to save.
  if (reached == left || left < 0 || left >= static_cast<int>(chapters.size())) return;
  // The chapter left behind: heard to its end when playback ran into the
  // next one, else where the listener was in it.
  const Ms leftAt = reached == left + 1 ? Ms{timeline.effectiveDurationMs(left)} : s.chapterPosition;
  // Saving runs detached so the position handler need not wait for the database; the task takes
  // its arguments by value and does not depend on the caller's references.
  diagnostics::runDetached(persistChapterPosition(bookId, chapters, left, leftAt));
}

}  // namespace vn::player
