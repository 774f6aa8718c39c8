// Loading a book: save the place of the book that was playing, read the book
// and its chapters, choose the resume point, open leases and sources, hand
// them to the engine, publish the ready state and start playing and saving.
#include "shared/core/player/player_session.h"

#include "shared/core/audio/audio_diagnostics.h"
#include "shared/core/audio/audio_session.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/player/engine_sources.h"
#include "shared/core/player/playback_state_error.h"
#include "shared/core/player/resume_points.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/storage/app_paths.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace vn::player {

using audio::AudioTopology;
using diagnostics::AppLog;

namespace {

// The one chapter of a book that has no chapter rows: its whole audio file.
db::BookChapter legacyChapter(const db::Book& book) {
  db::BookChapter c;
  c.bookId = book.id;
  c.chapterId = QStringLiteral("legacy-") + book.id;
  c.chapterIndex = 0;
  c.title = book.title;
  c.audioPath = book.audioPath;
  c.audioSourceId = book.audioSourceId;
  c.durationMs = book.durationMs;
  c.startMs = 0;
  c.lastPositionMs = std::clamp<qint64>(book.lastPositionMs, 0, std::max<qint64>(book.durationMs, 0));
  return c;
}

}  // namespace

QCoro::Task<void> PlayerSessionNotifier::load(QString bookId, std::optional<qint64> chapterIdx, bool play,
                                              ChapterPlace place) {
  auto self = shared_from_this();
  AppLog::breadcrumb(QStringLiteral("player: load ") + bookId);
  const PlayerSessionState s = state();
  if (s.ready && s.bookId == bookId) {
    // The caller resumes playback itself when no chapter is asked for.
    if (!chapterIdx) co_return;
    const int ordinal = playlistIndexForChapterIndex(s.chapters, *chapterIdx);
    if (ordinal >= 0) {
      co_await switchToChapterResume(bookId, ordinal, place);
      co_return;
    }
  }
  if (loadingBookId_ == bookId) co_return;
  loadingBookId_ = bookId;
  cancelPersistence();
  const int generation = sessionGeneration_;
  std::exception_ptr failure;
  try {
    co_await loadSteps(bookId, chapterIdx, generation, play, place);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) co_await failLoad(bookId, generation, failure);
  // A newer load (or a discard) owns the marker from its own start on.
  if (loadingBookId_ == bookId && generation == sessionGeneration_) loadingBookId_.reset();
}

// One load from the first read to the ready state: the book, its chapters as
// played, the resume point and the sources the engine opens.
struct PlayerSessionNotifier::Loading {
  QString bookId;
  std::optional<qint64> chapterIdx;
  int generation = 0;
  bool play = false;
  ChapterPlace place = ChapterPlace::saved;

  db::Book book;
  Chapters chapters;
  std::optional<Timeline> timeline;
  bool embedded = false;
  bool separate = false;
  std::optional<QString> cover;

  int ordinal = 0;
  qint64 offset = 0;
  qint64 sourceOffset = 0;
  std::vector<audio::EngineSource> sources;
};

QCoro::Task<void> PlayerSessionNotifier::loadSteps(QString bookId, std::optional<qint64> chapterIdx, int g,
                                                 bool play, ChapterPlace place) {
  Loading load;
  load.bookId = bookId;
  load.chapterIdx = chapterIdx;
  load.generation = g;
  load.play = play;
  load.place = place;
  // Each step answers whether this load is still the current one.
  if (!co_await leavePreviousBook(g)) co_return;
  // From here on the place held is this book's; a load that plays starts
  // from a place chosen for listening.
  placeMoved_ = play;
  heardSinceLoad_ = play;
  if (!co_await readLoadedBook(load)) co_return;
  if (!co_await pickResumePoint(load)) co_return;
  co_await s_.player->stop();
  if (!isCurrentSession(bookId, g)) co_return;
  sourceFileTypes_.clear();
  for (const auto& c : load.chapters) {
    sourceFileTypes_.push_back(loggedFileType(c.audioPath));
    if (!load.separate) break;
  }
  if (!co_await openLoadedSources(load)) co_return;
  if (!co_await openAtResumePoint(load)) co_return;
  publishLoaded(load);
  co_await startLoadedBook(load);
}

// The book that was playing keeps its place and counts as paused now.
QCoro::Task<bool> PlayerSessionNotifier::leavePreviousBook(int g) {
  const std::optional<QString> previous = state().bookId;
  if (previous && s_.player->playing()) {
    const QString key = prefs::PrefsKeys::pausedAtFor(*previous);
    const qint64 now = s_.clock->nowMs();
    co_await s_.prefs->setInt(key, now);
    if (!isCurrentLoad(g)) co_return false;
  }
  co_await flushOnTheWay(QStringLiteral("player-save"));
  co_return isCurrentLoad(g);
}

QCoro::Task<bool> PlayerSessionNotifier::readLoadedBook(Loading& load) {
  const QString bookId = load.bookId;
  const int g = load.generation;
  publish(PlayerSessionState::loading(bookId));
  s_.nowPlaying->set(std::nullopt);

  const std::optional<db::Book> found = co_await s_.books->findById(bookId);
  if (!isCurrentSession(bookId, g)) co_return false;
  if (!found) throw std::runtime_error(("Book not found: " + bookId).toStdString());
  load.book = *found;

  const std::vector<db::BookChapter> rows = co_await s_.books->chaptersFor(bookId);
  if (!isCurrentSession(bookId, g)) co_return false;
  auto laid = Timeline::fromChapters(*s_.paths, rows, load.book.durationMs);
  if (laid.chapters().empty()) {
    laid = Timeline::fromChapters(*s_.paths, {legacyChapter(load.book)}, load.book.durationMs);
  }
  load.chapters = laid.logicalChapters();
  // Over the chapters as played, so ordinals of the timeline and of the
  // state always name the same chapter (several rows may collapse into one).
  load.timeline.emplace(laid.topology(), load.chapters, load.book.durationMs);
  load.embedded = load.timeline->topology() == AudioTopology::embeddedTimeline;
  load.separate = load.timeline->topology() == AudioTopology::separateFiles;
  co_return true;
}

// The chapter asked for, else the saved place less the smart rewind for a
// resume after a pause. A load that does not play leaves the pause marker
// to the play that follows, which rewinds then: a rewind taken here would
// be saved as the place without anyone listening, and taken again at the
// next start.
QCoro::Task<bool> PlayerSessionNotifier::pickResumePoint(Loading& load) {
  const db::Book& book = load.book;
  const Chapters& chapters = load.chapters;
  qint64 rewindMs = 0;
  const QString pausedKey = prefs::PrefsKeys::pausedAtFor(load.bookId);
  const std::optional<qint64> pausedAt = load.play ? s_.prefs->getInt(pausedKey) : std::nullopt;
  if (pausedAt && *pausedAt > 0) {
    co_await s_.prefs->remove(pausedKey);
    if (!isCurrentSession(load.bookId, load.generation)) co_return false;
    rewindMs = smartRewindAmountForPause(s_.clock->nowMs() - *pausedAt);
  }
  const int picked = load.chapterIdx ? playlistIndexForChapterIndex(chapters, *load.chapterIdx) : -1;
  if (picked >= 0) {
    load.ordinal = picked;
    load.offset = load.place == ChapterPlace::start ? 0 : chapterResumeOffset(chapters[picked]);
  } else if (book.lastPositionMs > 0) {
    // An unknown book duration bounds nothing: the chapters clamp the place.
    const qint64 upper = book.durationMs >= 1 ? book.durationMs : std::max(book.lastPositionMs, qint64{0});
    const qint64 p = std::clamp<qint64>(book.lastPositionMs - rewindMs, 0, upper);
    load.ordinal = resumeIndex(chapters, p);
    load.offset = resumeOffset(chapters, p);
  }
  load.sourceOffset = load.embedded ? load.timeline->sourcePositionForChapter(load.ordinal, load.offset) : load.offset;
  co_return true;
}

// A lease and an engine source for each chapter file, or for the one file;
// a superseded or failed load closes what it opened.
QCoro::Task<bool> PlayerSessionNotifier::openLoadedSources(Loading& load) {
  const db::Book& book = load.book;
  const QString bookId = load.bookId;
  const int g = load.generation;
  load.cover = s_.paths->resolve(book.coverPath);
  Leases acquired;
  std::exception_ptr failure;
  bool superseded = false;
  try {
    if (load.separate) {
      for (const auto& chapter : load.chapters) {
        const std::optional<QString> sourceId = chapter.audioSourceId;
        const std::optional<QString> path = chapter.audioPath;
        auto lease = co_await s_.resolver->acquire(sourceId, path, true);
        acquired.push_back(lease);
        if (!isCurrentSession(bookId, g)) {
          superseded = true;
          break;
        }
        load.sources.push_back(
            buildChapterAudioSource(book.author, bookId, chapter, load.cover, acquired.back()->uri(), book.title));
      }
    } else {
      const db::BookChapter first = load.chapters.front();
      auto lease = co_await s_.resolver->acquireForChapter(first);
      acquired.push_back(lease);
      if (isCurrentSession(bookId, g)) {
        load.sources.push_back(buildWholeFileAudioSource(book.author, bookId, load.cover, acquired.back()->uri(),
                                                         load.timeline->sourceEndMs(), book.title));
      } else {
        superseded = true;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure || superseded) {
    co_await closeAudioLeases(std::move(acquired));
    if (failure) std::rethrow_exception(failure);
    co_return false;
  }
  co_await replaceAudioLeases(std::move(acquired));
  co_return true;
}

// Into the engine, validated and at the resume point; a seek that landed
// elsewhere moves the place to where it landed.
QCoro::Task<bool> PlayerSessionNotifier::openAtResumePoint(Loading& load) {
  const QString bookId = load.bookId;
  const int g = load.generation;
  const Chapters& chapters = load.chapters;
  std::optional<SeekResult> resumeSeek;
  if (load.sources.size() > 1) {
    co_await s_.player->setAudioSources(load.sources, load.ordinal, Ms{load.offset});
    if (!isCurrentSession(bookId, g)) co_return false;
    validateNativeDuration(chapters[load.ordinal].durationMs);
    if (load.ordinal != 0 || load.offset > 0) {
      const db::BookChapter chapter = chapters[load.ordinal];
      resumeSeek = co_await seekToChapter(load.ordinal, chapter, load.offset, g, true, std::nullopt, true);
      if (!isCurrentSession(bookId, g)) co_return false;
    }
  } else {
    audio::EngineSource only = load.sources.front();
    co_await s_.player->setAudioSource(only, Ms{load.sourceOffset});
    if (!isCurrentSession(bookId, g)) co_return false;
    validateNativeDuration(load.embedded ? load.timeline->sourceEndMs() : chapters[load.ordinal].durationMs);
    if (load.sourceOffset > 0) {
      resumeSeek = co_await seekToOpen(Ms{load.sourceOffset}, std::nullopt);
      if (!isCurrentSession(bookId, g)) co_return false;
    }
  }
  if (resumeSeek && !resumeSeek->verified()) {
    // Kept where it landed: the state starts from there.
    const auto [landed, local] = landedPlace(*load.timeline, static_cast<int>(chapters.size()), *resumeSeek);
    if (landed) load.ordinal = *landed;
    load.offset = local;
    load.sourceOffset = resumeSeek->actual.count();
  }
  co_return true;
}

void PlayerSessionNotifier::publishLoaded(const Loading& load) {
  const db::Book& book = load.book;
  const Timeline& timeline = *load.timeline;
  s_.nowPlaying->set(NowPlaying{load.bookId, book.title, book.author, load.cover});
  artworkPath_ = load.cover;
  watchLoadedBook(load.bookId);
  PlayerSessionState ready;
  ready.bookId = load.bookId;
  ready.title = book.title;
  ready.author = book.author;
  const qint64 sum = timeline.globalDurationMs();
  ready.durationMs = sum >= 1 ? sum : book.durationMs;
  ready.chapters = load.chapters;
  ready.ready = true;
  ready.transport = {load.bookId, false, true, false, nullptr};
  ready.topology = timeline.topology();
  ready.activeChapterOrdinal = load.ordinal;
  ready.sourcePosition = Ms{load.sourceOffset};
  ready.chapterPosition = Ms{load.offset};
  publish(std::move(ready));
  timeline_ = timeline;
}

// The audio session is asked to be ready and checked (neither may stop the
// load), playing starts when asked, and saving starts.
QCoro::Task<void> PlayerSessionNotifier::startLoadedBook(const Loading& load) {
  const QString bookId = load.bookId;
  const int g = load.generation;
  try {
    co_await s_.sessionReady();
  } catch (...) {
    diagnostics::ignoreFailure("player.sessionReady");
  }
  if (!isCurrentSession(bookId, g)) co_return;
  try {
    co_await audio::assertPlaybackSession();
  } catch (...) {
    diagnostics::ignoreFailure("player.playbackSession");
  }
  if (!isCurrentSession(bookId, g)) co_return;
  if (load.play) {
    const QString point = QStringLiteral("play-start");
    if (s_.diagnostics) co_await s_.diagnostics->logSession(point);
    requestPlay(bookId, g);
    diagnostics::runDetached(postPlayCheck(bookId, g));
  }
  startPersistence(bookId, load.chapters, g);
}

QCoro::Task<void> PlayerSessionNotifier::postPlayCheck(QString bookId, int generation) {
  auto self = shared_from_this();
  if (!isCurrentSession(bookId, generation)) co_return;
  try {
    co_await audio::assertPlaybackSession();
  } catch (...) {
    diagnostics::ignoreFailure("player.playbackSession");
  }
  if (!isCurrentSession(bookId, generation)) co_return;
  const QString point = QStringLiteral("post-play");
  if (s_.diagnostics) co_await s_.diagnostics->logSession(point);
}

QCoro::Task<void> PlayerSessionNotifier::failLoad(QString bookId, int generation, std::exception_ptr error) {
  if (!isCurrentLoad(generation)) co_return;
  AppLog::error(QStringLiteral("player-load"), error);
  try {
    co_await s_.player->stop();
  } catch (...) {
    diagnostics::ignoreFailure("player.stopAfterFailure");
  }
  if (isCurrentLoad(generation)) {
    Leases none;
    co_await replaceAudioLeases(std::move(none));
  }
  if (!isCurrentLoad(generation)) co_return;
  s_.nowPlaying->set(std::nullopt);
  publish(PlayerSessionState::failed(bookId, error));
}

void PlayerSessionNotifier::validateNativeDuration(qint64 expectedMs) const {
  if (expectedMs <= 0) return;
  const std::optional<audio::PlaybackEvent> event = s_.player->playbackEvent();
  if (!event || !event->duration) return;
  const qint64 nativeMs = event->duration->count();
  if (std::llabs(nativeMs - expectedMs) <= kDurationToleranceMs) return;
  AppLog::event(QStringLiteral("audio-duration"),
                QStringLiteral("native_duration_mismatch expectedMs=%1 actualMs=%2 deltaMs=%3")
                    .arg(expectedMs)
                    .arg(nativeMs)
                    .arg(nativeMs - expectedMs));
  throw PlaybackStateError(QStringLiteral("Audio duration mismatch: expected %1ms, native %2ms").arg(expectedMs).arg(nativeMs));
}

}  // namespace vn::player
