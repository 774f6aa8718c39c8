// The real now-playing controller.
#include "desktop/data/real/real_now_playing_controller.h"

#include "desktop/data/repositories/map_book.h"
#include "shared/core/audio/audio_player.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/audio/audio_source_access.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/core/player/player_session_state.h"
#include "shared/core/player/sleep_timer.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/util/clock/clock.h"

#include <algorithm>

namespace vn::repositories {

using audio::AudioTopology;
using std::chrono::duration_cast;

namespace {

// Runs an engine command nobody waits for; its failure is dropped.
QCoro::Task<void> swallow(QCoro::Task<void> task) {
  // The task is a by-value parameter, so this coroutine's frame owns it until it finishes, even
  // when the caller has long returned.
  try {
    co_await task;
  } catch (...) {
    diagnostics::ignoreFailure("nowPlaying.command");
  }
}

}  // namespace

QString missingFilesText() {
  return QStringLiteral("This book's audio files can't be found. Choose Locate folder on the book's page to find them.");
}

// Rethrows the error to sort it by type. A null error gives an empty text, and a type not caught
// by name falls through to the general sentence at the end.
QString playbackProblemText(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const audio::AudioOutputError&) {
    return QStringLiteral("No sound device could be opened. Check that speakers or headphones are connected, then "
                          "press Play again.");
  } catch (const audio::AudioSourceResolutionException& e) {
    // Pressing Play again finds the same gap: say where it is mended.
    if (e.state() == audio::AudioSourceAccessState::changed) return e.message();
    return missingFilesText();
  } catch (...) {
  }
  return QStringLiteral("The audio couldn't be played. Press Play to try again.");
}

// Wires three sources into one snapshot: the engine's streams, the session and the sleep timer.
// Changes lead to refresh(), which rebuilds the whole snapshot from their current state instead of
// patching it, so the order in which they report matters little.
RealNowPlayingController::RealNowPlayingController(services::Registry& registry)
    : registry_(registry),
      player_(registry.read(audio::audioPlayerProvider)),
      session_(registry.notifier(player::playerSessionProvider)),
      sleepTimer_(registry.notifier(player::sleepTimerProvider)),
      clock_(registry.read(player::playerClockProvider)),
      throttle_(clock_->createTimer()) {
  const auto onChange = [this](const auto&) { refresh(); };
  connections_.push_back(QObject::connect(player_->playerStateStream().get(), &services::StreamSignals::updated, this,
                                          [this] { refresh(); }));
  // Position ticks take the throttled path, unlike the other engine streams, whose changes are
  // shown at once.
  connections_.push_back(QObject::connect(player_->positionStream().get(), &services::StreamSignals::updated, this,
                                          [this] { throttledRefresh(); }));
  for (auto* stream : {player_->speedStream().get(), player_->volumeStream().get()})
    connections_.push_back(QObject::connect(stream, &services::StreamSignals::updated, this, [this] { refresh(); }));
  connections_.push_back(QObject::connect(player_->currentIndexStream().get(), &services::StreamSignals::updated, this,
                                          [this] { refresh(); }));
  subscriptions_.push_back(registry.watch(player::playerSessionProvider, this,
                                          std::function<void(const player::PlayerSessionState&)>(
                                              [this](const player::PlayerSessionState&) { onSession(); })));
  subscriptions_.push_back(registry.watch(player::sleepTimerProvider, this,
                                          std::function<void(const player::SleepTimerState&)>(onChange)));
  // The engine follows the stored speed of the current profile, from the start.
  const auto follow = [player = player_](double speed) { diagnostics::runDetached(swallow(player->setSpeed(speed))); };
  subscriptions_.push_back(registry.watch(prefs::effectivePlaybackSpeedProvider, this,
                                          std::function<void(const double&)>(follow)));
  // Applied once directly, so the engine gets the stored speed without waiting for a change to it.
  follow(registry.read(prefs::effectivePlaybackSpeedProvider));
}

// Liveness ends first, so a coroutine that resumes later sees run.ended() and leaves this object's
// members alone.
RealNowPlayingController::~RealNowPlayingController() {
  liveness_.end();
  dispose();
}

// May run twice, from the provider's disposal and again from the destructor; the flag makes the
// second call do nothing. It cuts the subscriptions and the timer but does not stop the engine.
void RealNowPlayingController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  throttle_->stop();
  for (const auto& c : connections_) QObject::disconnect(c);
  connections_.clear();
  for (auto& s : subscriptions_) s.cancel();
  subscriptions_.clear();
}

void RealNowPlayingController::load(const Book& book, const std::optional<Chapter>& chapter, bool autoplay) {
  openDetached(book, chapter, autoplay, player::ChapterPlace::saved);
}

void RealNowPlayingController::loadChapterStart(const Book& book, const Chapter& chapter) {
  openDetached(book, chapter, true, player::ChapterPlace::start);
}

// Starts open() without a waiter, so a failure ends in the log.
void RealNowPlayingController::openDetached(const Book& book, const std::optional<Chapter>& chapter, bool autoplay,
                                            player::ChapterPlace place) {
  // The lambda captures nothing and gets everything as by-value parameters. A coroutine copies its
  // parameters into its frame, while captures would stay in the lambda object, which is gone once
  // this function returns.
  auto step = [](RealNowPlayingController* self, async::Liveness::Run run, Book b, std::optional<Chapter> c,
                 bool play, player::ChapterPlace at) -> QCoro::Task<void> {
    try {
      co_await self->open(std::move(b), std::move(c), play, at);
    } catch (const std::exception& e) {
      if (!run.ended()) diagnostics::AppLog::error(QStringLiteral("now playing: load"), e);
    }
  };
  diagnostics::runDetached(step(this, liveness_.run(), book, chapter, autoplay, place));
}

QCoro::Task<void> RealNowPlayingController::open(Book book, std::optional<Chapter> chapter, bool autoplay,
                                                 player::ChapterPlace place) {
  // Set before the session starts loading: onSession() then finds the book it already holds and
  // keeps model_, rather than clearing it and reading the row again.
  heldBookId_ = book.id;
  // Copied before the book is moved into model_ on the next line.
  QString id = book.id;
  model_ = std::move(book);
  chapters_.clear();
  std::optional<int> index;
  if (chapter) index = chapter->index;
  co_await openById(std::move(id), index, autoplay, place);
}

// Loads through the session, then takes over its chapters. The result counts only if this
// controller is still live after the wait.
QCoro::Task<void> RealNowPlayingController::openById(QString bookId, std::optional<int> chapterIndex, bool autoplay,
                                                     player::ChapterPlace place) {
  // Taken before the first wait, because afterwards even reading a member is allowed only once run
  // says the controller still exists.
  const auto run = liveness_.run();
  auto session = session_;
  std::optional<qint64> idx;
  if (chapterIndex) idx = *chapterIndex;
  co_await session->load(bookId, idx, autoplay, place);
  if (run.ended() || disposed_) co_return;
  // The session keeps a load failure in its state; rethrowing it lets the detached callers log it.
  // An error that belongs to another book, opened in the meantime, is not reported for this one.
  if (session->state().error && session->state().bookId == bookId) std::rethrow_exception(session->state().error);
  chapters_ = mapChapters(session->state().chapters);
  refresh();
  const auto& st = session->state();
  // With a chapter given, the engine must already be playing for the resume below to happen.
  // Without one, a ready book is enough.
  const bool landed = st.bookId == bookId && st.ready && (!chapterIndex || player_->playing());
  if (autoplay && landed) resumeEngine();
}

void RealNowPlayingController::unload() {
  auto step = [](RealNowPlayingController* self, async::Liveness::Run run) -> QCoro::Task<void> {
    try {
      co_await self->close();
    } catch (const std::exception& e) {
      if (!run.ended()) diagnostics::AppLog::error(QStringLiteral("now playing: unload"), e);
    }
  };
  diagnostics::runDetached(step(this, liveness_.run()));
}

// Empties the session first, then stops the engine, and forgets the book last. The session and
// player are held in locals because the controller may end during either wait.
QCoro::Task<void> RealNowPlayingController::close() {
  const auto run = liveness_.run();
  auto session = session_;
  auto player = player_;
  if (heldBookId_) {
    // A copy, since onSession() can change heldBookId_ while the discard is under way.
    QString id = *heldBookId_;
    co_await session->discardBook(id);
  }
  co_await player->stop();
  if (run.ended()) co_return;
  heldBookId_.reset();
  model_.reset();
  chapters_.clear();
  if (!disposed_) publish(PlaybackSnapshot{});
}

// True without any book as well, so only a book that is named but not ready counts as still
// loading.
bool RealNowPlayingController::sessionBookLoaded() const {
  const auto& st = session_->state();
  return !st.bookId || st.ready;
}

void RealNowPlayingController::resumeEngine() { diagnostics::runDetached(swallow(player_->play())); }

// Goes straight to the engine unless a book is still loading. In that case it notes the book's id
// and asks the session to load it again with autoplay; onSession() starts the engine when that
// book is ready.
void RealNowPlayingController::play() {
  if (sessionBookLoaded()) return resumeEngine();
  // The book is still loading (at start-up, the restored one): the load
  // under way ends without playing, so the Play is kept until it lands.
  playWhenLoaded_ = session_->state().bookId;
  auto step = [](RealNowPlayingController* self, async::Liveness::Run run, QString id) -> QCoro::Task<void> {
    try {
      co_await self->openById(std::move(id), std::nullopt, true);
    } catch (const std::exception& e) {
      if (!run.ended()) diagnostics::AppLog::error(QStringLiteral("now playing: play"), e);
    }
  };
  diagnostics::runDetached(step(this, liveness_.run(), *session_->state().bookId));
}

void RealNowPlayingController::pause() {
  // Withdraws a kept Play too, or the book would start by itself once its load landed.
  playWhenLoaded_.reset();
  diagnostics::runDetached(swallow(player_->pause()));
}

void RealNowPlayingController::toggle() {
  if (sessionBookLoaded() && player_->playing()) return pause();
  // A second press while the book still loads takes the first back.
  if (!sessionBookLoaded() && playWhenLoaded_ && playWhenLoaded_ == session_->state().bookId) {
    playWhenLoaded_.reset();
    return;
  }
  play();
}

// The coroutine works on the session alone and never touches the controller, so it needs no
// liveness check.
void RealNowPlayingController::seekTo(Ms target) {
  auto run = [](std::shared_ptr<player::PlayerSessionNotifier> session, Ms to) -> QCoro::Task<void> {
    co_await session->trySeekGlobal(to);
  };
  diagnostics::runDetached(run(session_, target));
}

// Counts from the last published position and stays within the book: at 50 s of 60 s, a step of
// +30 s seeks to 60 s, and at 10 s a step of -30 s seeks to 0. Without a book the length is 0, and
// so is the target.
void RealNowPlayingController::seekBy(Ms delta) {
  const Ms length = snapshot_.book ? snapshot_.book->duration : Ms(0);
  // The upper bound is kept from going below zero, because std::clamp is undefined when its bounds
  // are reversed.
  seekTo(std::clamp(snapshot_.position + delta, Ms(0), std::max(length, Ms(0))));
}

// Turns an offset within the current chapter into a place in the book. In a chapter that starts at
// 600 s and lasts 300 s, an offset of 400 s is cut to 300 s and seeks to 900 s. Without a chapter
// the whole book serves as one that starts at 0.
void RealNowPlayingController::seekInChapter(Ms offset) {
  const auto& chapter = snapshot_.chapter;
  const Ms length = chapter ? chapter->duration : snapshot_.book ? snapshot_.book->duration : Ms(0);
  const Ms start = chapter ? chapter->start : Ms(0);
  seekTo(start + std::clamp(offset, Ms(0), std::max(length, Ms(0))));
}

void RealNowPlayingController::playFromInChapter(Ms offset) {
  // Must come before play(), as it concerns the next play.
  session_->skipRewindOnNextPlay();
  seekInChapter(offset);
  play();
}

// Only stores the speed, under the current profile. The engine gets it through the constructor's
// watch on the effective speed, which keeps the stored and the played speed from drifting apart.
void RealNowPlayingController::setSpeed(double speed) {
  const prefs::AccessibilityProfile profile = registry_.read(prefs::accessibilityProfileProvider);
  diagnostics::runDetached(registry_.notifier(prefs::playbackSpeedProvider(profile))->set(speed));
}

// No length cancels the timer; otherwise the milliseconds are converted to the microseconds the
// timer takes.
void RealNowPlayingController::setSleepTimer(std::optional<Ms> length) {
  if (!length) return sleepTimer_->cancel();
  sleepTimer_->startDuration(duration_cast<std::chrono::microseconds>(*length));
}

void RealNowPlayingController::setVolume(double volume) {
  // Values outside 0 to 2 are cut to the nearer end: 2.5 becomes 2.0.
  diagnostics::runDetached(swallow(player_->setVolume(std::clamp(volume, 0.0, 2.0))));
}

// Finds out whether a playback failure comes from missing files, by checking the book's chapters
// in order up to the first missing one. Its only outcome is filesGone_, which changes the text
// refresh() shows.
QCoro::Task<void> RealNowPlayingController::checkFiles(QString bookId, std::exception_ptr error) {
  const auto run = liveness_.run();
  auto books = registry_.read(db::bookDaoProvider);
  auto resolver = registry_.read(audio::audioSourceResolverProvider);
  bool gone = false;
  try {
    const std::vector<db::BookChapter> chapters = co_await books->chaptersFor(bookId);
    for (const db::BookChapter& chapter : chapters) {
      const audio::AudioSourceAccessState state = co_await resolver->check(chapter.audioSourceId, chapter.audioPath);
      if (state == audio::AudioSourceAccessState::missing) {
        gone = true;
        break;
      }
    }
  } catch (...) {
    // Unknown: the failure keeps its own words.
    diagnostics::ignoreFailure("nowPlaying.sourceCheck");
  }
  // Exception pointers compare by the object they hold, so a newer or cleared error makes this
  // answer stale and it is dropped.
  if (run.ended() || disposed_ || checkedError_ != error || !gone) co_return;
  filesGone_ = true;
  refresh();
}

// Handles each session change in a fixed order: the kept Play, then a new error, then the place or
// the book. The first two come before the refresh so that its snapshot already reflects them.
void RealNowPlayingController::onSession() {
  const auto& st = session_->state();
  if (playWhenLoaded_) {
    // The kept Play belongs to one book: a switch to another, or a failed load, cancels it.
    if (st.bookId != playWhenLoaded_ || st.error) {
      playWhenLoaded_.reset();
    } else if (st.ready) {
      // Cleared before the engine starts, so one press starts it once.
      playWhenLoaded_.reset();
      resumeEngine();
    }
  }
  // The session repeats its state on each tick with the same error object, so this comparison runs
  // the file check once per error. A new or cleared error also drops the earlier finding.
  if (st.error != checkedError_) {
    checkedError_ = st.error;
    filesGone_ = false;
    bool resolution = false;
    if (st.error) {
      try {
        std::rethrow_exception(st.error);
      } catch (const audio::AudioSourceResolutionException&) {
        resolution = true;
      } catch (...) {
      }
    }
    // A resolution error already tells of a source problem and has its own text, so only other
    // failures need the files checked.
    if (st.error && !resolution && st.bookId) diagnostics::runDetached(checkFiles(*st.bookId, st.error));
  }
  // The session follows every engine position tick; those changes alone are
  // position ticks here too.
  player::PlayerSessionState withoutPlace = st;
  // Both places are zeroed in a copy before comparing. If chapterPosition went from 1000 to 1250
  // and nothing else changed, the copies are equal and the change counts as a mere tick.
  withoutPlace.chapterPosition = withoutPlace.sourcePosition = Ms(0);
  const bool onlyMoved = lastSession_ && *lastSession_ == withoutPlace;
  lastSession_ = std::move(withoutPlace);
  if (st.bookId == heldBookId_) {
    // Filled once, when the session first has chapters for a book opened through open(), which
    // left the list empty.
    if (chapters_.empty() && !st.chapters.empty()) chapters_ = mapChapters(st.chapters);
    return onlyMoved ? throttledRefresh() : refresh();
  }
  // The session moved to a book this controller did not open. The old model goes at once, so it is
  // never shown with the new book's place, and the row is read in the background.
  heldBookId_ = st.bookId;
  model_.reset();
  chapters_.clear();
  if (!heldBookId_) return publish(PlaybackSnapshot{});
  diagnostics::runDetached(loadModel(*heldBookId_));
}

// Builds the model from the database row for a book the session chose. With no row, model_ stays
// empty.
QCoro::Task<void> RealNowPlayingController::loadModel(QString bookId) {
  const auto run = liveness_.run();
  auto books = registry_.read(db::bookDaoProvider);
  const std::optional<db::Book> row = co_await books->findById(bookId);
  // A slow read for a book the session has since left is dropped.
  if (run.ended() || disposed_ || !row || heldBookId_ != bookId) co_return;
  model_ = mapBook(*registry_.read(storage::appPathsProvider), *row, std::nullopt);
  chapters_ = mapChapters(session_->state().chapters);
  refresh();
}

// Gives the place in the whole book, from the engine while the session is ready and from the
// session's saved place otherwise. Without chapters the engine's own position is the answer.
RealNowPlayingController::Ms RealNowPlayingController::globalPosition() const {
  const auto& st = session_->state();
  const Ms engine = player_->position();
  if (st.chapters.empty()) return engine;
  const auto timeline =
      audio::ChapterTimeline::fromChapters(*registry_.read(storage::appPathsProvider), st.chapters, st.durationMs);
  // An engine that lost the book holds no place; the session kept the last one.
  if (!st.ready) return Ms(timeline.globalPositionForChapter(st.activeChapterOrdinal, st.chapterPosition.count()));
  const qint64 source = engine.count();
  const int count = int(st.chapters.size());
  int ordinal = 0;
  qint64 local = source;
  // In an embedded timeline the chapters share a source, so the source position decides the
  // chapter and the place inside it.
  if (timeline.topology() == AudioTopology::embeddedTimeline) {
    ordinal = timeline.chapterForSourcePosition(source);
    local = timeline.localPositionForSource(ordinal, source);
  } else {
    // Here the engine's item index is the chapter and its position is already local. The index is
    // held to the list: with 3 chapters, 5 becomes 2. The count is at least 1, as an empty list
    // returned above.
    ordinal = std::clamp(player_->currentIndex().value_or(st.activeChapterOrdinal), 0, count - 1);
  }
  return Ms(timeline.globalPositionForChapter(ordinal, local));
}

// Rebuilds the snapshot from the current model, session, engine and timer. Without a model or a
// session book it publishes an empty one, but only if a book was shown before, so repeated calls
// stay silent.
void RealNowPlayingController::refresh() {
  if (disposed_) return;
  const auto& st = session_->state();
  if (!model_ || !st.bookId) {
    if (snapshot_.book) publish(PlaybackSnapshot{});
    return;
  }
  const Ms position = globalPosition();
  std::optional<Chapter> chapter;
  for (const Chapter& c : chapters_)
    if (c.contains(position)) chapter = c;
  // A position outside all chapters is shown in the last one.
  if (!chapter && !chapters_.empty()) chapter = chapters_.back();
  const player::SleepTimerState& timer = sleepTimer_->state();
  std::optional<Ms> sleep;
  // Only a timer that runs for a duration has a remaining time to show; other modes leave the
  // field empty.
  if (timer.mode == player::SleepTimerMode::duration) sleep = duration_cast<Ms>(timer.remaining);
  Book book = *model_;
  book.position = position;
  PlaybackSnapshot next;
  next.book = std::move(book);
  next.chapter = chapter;
  next.position = position;
  // An engine can report playing after it reached the end, so a completed or failed book is shown
  // as not playing.
  next.playing = player_->playing() && player_->processingState() != audio::ProcessingState::completed && !st.error;
  // filesGone_ outranks the error's own text, but only while there is an error.
  next.problem = filesGone_ && st.error ? missingFilesText() : playbackProblemText(st.error);
  next.speed = player_->speed();
  next.volume = player_->volume();
  next.sleepTimer = sleep;
  publish(std::move(next));
}

// Publishes at once when kThrottle has passed since the last publish; otherwise one timer is set
// and further ticks join it. The timer reads the state when it fires, so the last position of a
// burst is still shown.
void RealNowPlayingController::throttledRefresh() {
  if (disposed_) return;
  if (clock_->nowMs() - lastPublishMs_ >= kThrottle.count()) return refresh();
  if (throttle_->isActive()) return;
  throttle_->start(kThrottle, [this] { refresh(); });
}

// The one way out for snapshots. It is stored and its time noted before the signal, so a slot that
// calls back works from the new snapshot. Each publish also restarts the throttle's interval,
// whatever caused it.
void RealNowPlayingController::publish(PlaybackSnapshot next) {
  snapshot_ = std::move(next);
  lastPublishMs_ = clock_->nowMs();
  if (!disposed_) emit changes(snapshot_);
}

}  // namespace vn::repositories
