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

QCoro::Task<void> PlayerSessionNotifier::loadSteps(QString bookId, std::optional<qint64> chapterIdx, int g,
                                                 bool play, ChapterPlace place) {
  // The book that was playing keeps its place and counts as paused now.
  const std::optional<QString> previous = state().bookId;
  if (previous && s_.player->playing()) {
    const QString key = prefs::PrefsKeys::pausedAtFor(*previous);
    const qint64 now = s_.clock->nowMs();
    co_await s_.prefs->setInt(key, now);
    if (!isCurrentLoad(g)) co_return;
  }
  co_await flushOnTheWay(QStringLiteral("player-save"));
  if (!isCurrentLoad(g)) co_return;

  publish(PlayerSessionState::loading(bookId));
  s_.nowPlaying->set(std::nullopt);

  const std::optional<db::Book> found = co_await s_.books->findById(bookId);
  if (!isCurrentSession(bookId, g)) co_return;
  if (!found) throw std::runtime_error(("Book not found: " + bookId).toStdString());
  const db::Book book = *found;

  const std::vector<db::BookChapter> rows = co_await s_.books->chaptersFor(bookId);
  if (!isCurrentSession(bookId, g)) co_return;
  auto laid = Timeline::fromChapters(rows, book.durationMs);
  if (laid.chapters().empty()) laid = Timeline::fromChapters({legacyChapter(book)}, book.durationMs);
  const Chapters chapters = laid.logicalChapters();
  // Over the chapters as played, so ordinals of the timeline and of the
  // state always name the same chapter (several rows may collapse into one).
  const Timeline timeline(laid.topology(), chapters, book.durationMs);
  const bool embedded = timeline.topology() == AudioTopology::embeddedTimeline;
  const bool separate = timeline.topology() == AudioTopology::separateFiles;

  // Smart rewind for a resume after a pause.
  qint64 rewindMs = 0;
  const QString pausedKey = prefs::PrefsKeys::pausedAtFor(bookId);
  if (const std::optional<qint64> pausedAt = s_.prefs->getInt(pausedKey); pausedAt && *pausedAt > 0) {
    co_await s_.prefs->remove(pausedKey);
    if (!isCurrentSession(bookId, g)) co_return;
    rewindMs = smartRewindAmountForPause(s_.clock->nowMs() - *pausedAt);
  }

  // The resume point.
  int ordinal = 0;
  qint64 offset = 0;
  const int picked = chapterIdx ? playlistIndexForChapterIndex(chapters, *chapterIdx) : -1;
  if (picked >= 0) {
    ordinal = picked;
    offset = place == ChapterPlace::start ? 0 : chapterResumeOffset(chapters[picked]);
  } else if (book.lastPositionMs > 0) {
    // An unknown book duration bounds nothing: the chapters clamp the place.
    const qint64 upper = book.durationMs >= 1 ? book.durationMs : std::max(book.lastPositionMs, qint64{0});
    const qint64 p = std::clamp<qint64>(book.lastPositionMs - rewindMs, 0, upper);
    ordinal = resumeIndex(chapters, p);
    offset = resumeOffset(chapters, p);
  }
  qint64 sourceOffset = embedded ? timeline.sourcePositionForChapter(ordinal, offset) : offset;

  co_await s_.player->stop();
  if (!isCurrentSession(bookId, g)) co_return;

  sourceFileTypes_.clear();
  for (const auto& c : chapters) {
    sourceFileTypes_.push_back(loggedFileType(c.audioPath));
    if (!separate) break;
  }

  // Leases and engine sources.
  const std::optional<QString> cover = storage::AppPaths::resolve(book.coverPath);
  Leases acquired;
  std::vector<audio::EngineSource> sources;
  std::exception_ptr failure;
  bool superseded = false;
  try {
    if (separate) {
      for (const auto& chapter : chapters) {
        const std::optional<QString> sourceId = chapter.audioSourceId;
        const std::optional<QString> path = chapter.audioPath;
        auto lease = co_await s_.resolver->acquire(sourceId, path, true);
        acquired.push_back(lease);
        if (!isCurrentSession(bookId, g)) {
          superseded = true;
          break;
        }
        sources.push_back(
            buildChapterAudioSource(book.author, bookId, chapter, cover, acquired.back()->uri(), book.title));
      }
    } else {
      const db::BookChapter first = chapters.front();
      auto lease = co_await s_.resolver->acquireForChapter(first);
      acquired.push_back(lease);
      if (isCurrentSession(bookId, g)) {
        sources.push_back(buildWholeFileAudioSource(book.author, bookId, cover, acquired.back()->uri(),
                                                    timeline.sourceEndMs(), book.title));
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
    co_return;
  }
  co_await replaceAudioLeases(std::move(acquired));

  // Into the engine, validated and at the resume point.
  std::optional<SeekResult> resumeSeek;
  if (sources.size() > 1) {
    co_await s_.player->setAudioSources(sources, ordinal, Ms{offset});
    if (!isCurrentSession(bookId, g)) co_return;
    validateNativeDuration(chapters[ordinal].durationMs);
    if (ordinal != 0 || offset > 0) {
      const db::BookChapter chapter = chapters[ordinal];
      resumeSeek = co_await seekToChapter(ordinal, chapter, offset, g, true, std::nullopt, true);
      if (!isCurrentSession(bookId, g)) co_return;
    }
  } else {
    audio::EngineSource only = sources.front();
    co_await s_.player->setAudioSource(only, Ms{sourceOffset});
    if (!isCurrentSession(bookId, g)) co_return;
    validateNativeDuration(embedded ? timeline.sourceEndMs() : chapters[ordinal].durationMs);
    if (sourceOffset > 0) {
      resumeSeek = co_await seekToOpen(Ms{sourceOffset}, std::nullopt);
      if (!isCurrentSession(bookId, g)) co_return;
    }
  }
  if (resumeSeek && !resumeSeek->verified()) {
    // Kept where it landed: the state starts from there.
    const auto [landed, local] = landedPlace(timeline, static_cast<int>(chapters.size()), *resumeSeek);
    if (landed) ordinal = *landed;
    offset = local;
    sourceOffset = resumeSeek->actual.count();
  }

  s_.nowPlaying->set(NowPlaying{bookId, book.title, book.author, cover});
  artworkPath_ = cover;
  watchLoadedBook(bookId);
  PlayerSessionState ready;
  ready.bookId = bookId;
  ready.title = book.title;
  ready.author = book.author;
  const qint64 sum = timeline.globalDurationMs();
  ready.durationMs = sum >= 1 ? sum : book.durationMs;
  ready.chapters = chapters;
  ready.ready = true;
  ready.transport = {bookId, false, true, false, nullptr};
  ready.topology = timeline.topology();
  ready.activeChapterOrdinal = ordinal;
  ready.sourcePosition = Ms{sourceOffset};
  ready.chapterPosition = Ms{offset};
  publish(std::move(ready));
  timeline_ = timeline;

  try {
    co_await s_.sessionReady();
  } catch (...) {
  }
  if (!isCurrentSession(bookId, g)) co_return;
  try {
    co_await audio::assertPlaybackSession();
  } catch (...) {
  }
  if (!isCurrentSession(bookId, g)) co_return;
  if (play) {
    const QString point = QStringLiteral("play-start");
    co_await audio::AudioDiagnostics::logSession(point);
    requestPlay(bookId, g);
    diagnostics::runDetached(postPlayCheck(bookId, g));
  }
  startPersistence(bookId, chapters, g);
}

QCoro::Task<void> PlayerSessionNotifier::postPlayCheck(QString bookId, int generation) {
  auto self = shared_from_this();
  if (!isCurrentSession(bookId, generation)) co_return;
  try {
    co_await audio::assertPlaybackSession();
  } catch (...) {
  }
  if (!isCurrentSession(bookId, generation)) co_return;
  const QString point = QStringLiteral("post-play");
  co_await audio::AudioDiagnostics::logSession(point);
}

QCoro::Task<void> PlayerSessionNotifier::failLoad(QString bookId, int generation, std::exception_ptr error) {
  if (!isCurrentLoad(generation)) co_return;
  AppLog::error(QStringLiteral("player-load"), error);
  try {
    co_await s_.player->stop();
  } catch (...) {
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
