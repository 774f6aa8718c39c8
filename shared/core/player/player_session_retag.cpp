// Keeping the engine's media tags in step with the library: the loaded book's
// row is watched, and a changed title, author or cover rebuilds the sources
// without losing the listener's place.
#include "shared/core/player/player_session.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/player/engine_sources.h"
#include "shared/core/storage/app_paths.h"

#include <QPointer>

#include <algorithm>
#include <cstdlib>

namespace vn::player {

using diagnostics::AppLog;

// Carries a changed book row from the library to the engine's sources. The watch calls
// applyLibraryMetadata, which updates the published state and now-playing notice at once and then
// queues a retag. Queued steps run through retagChain_, and a step that a newer one has overtaken
// ends without touching the player. The last stage swaps the sources, puts the position back and
// resumes play if it was running. Session and retag numbers are compared again after waits,
// because another book or a newer row may have arrived meanwhile.
void PlayerSessionNotifier::watchLoadedBook(const QString& bookId) {
  bookWatch_.reset();
  if (!s_.watchBook) return;
  QPointer<PlayerSessionNotifier> guard(this);
  bookWatch_ = s_.watchBook(bookId, [guard](const std::optional<db::Book>& row) {
    if (!guard || !row) return;
    const std::optional<QString> cover = guard->s_.paths->resolve(row->coverPath);
    diagnostics::runDetached(guard->applyLibraryMetadata(row->id, row->title, row->author, cover));
  });
}

QCoro::Task<void> PlayerSessionNotifier::applyLibraryMetadata(QString bookId, QString title,
                                                              std::optional<QString> author,
                                                              std::optional<QString> coverPath) {
  auto self = shared_from_this();
  const PlayerSessionState s = state();
  // A row delivered late may belong to a book no longer shown, and a session that is not ready has
  // no sources to retag.
  if (!showsBook(bookId) || !s.ready) co_return;
  if (!sessionArtworkChanged(s.title, s.author, artworkPath_, title, author, coverPath)) co_return;
  // Remembered before the first wait, so a repeat of the same row compares as unchanged and queues
  // nothing.
  artworkPath_ = coverPath;
  publish(s.copyWith({.author = author, .title = title}));
  s_.nowPlaying->set(NowPlaying{bookId, title, author, coverPath});
  co_await enqueueRetag(author, coverPath, title);
}

QCoro::Task<void> PlayerSessionNotifier::enqueueRetag(std::optional<QString> author,
                                                      std::optional<QString> coverPath, QString title) {
  auto self = shared_from_this();
  const int generation = sessionGeneration_;
  // Both numbers are taken when the step is queued, not when it runs. If retags 5 and 6 wait
  // behind 4, step 5 later finds the counter at 6 and ends, while 6 does the work.
  const int retag = ++retagGeneration_;
  std::function<QCoro::Task<void>()> step = [this, author, coverPath, generation, retag, title] {
    return retagIfLatest(author, coverPath, generation, retag, title);
  };
  co_await retagChain_.run<void>(std::move(step));
}

QCoro::Task<void> PlayerSessionNotifier::retagIfLatest(std::optional<QString> author,
                                                       std::optional<QString> coverPath, int generation, int retag,
                                                       QString title) {
  auto self = shared_from_this();
  if (!live_ || retag != retagGeneration_) co_return;
  try {
    co_await retagCurrentSources(author, coverPath, generation, retag, title);
  } catch (...) {
    // One failed retag never blocks the next.
    diagnostics::ignoreFailure("player.retag");
  }
}

QCoro::Task<void> PlayerSessionNotifier::retagCurrentSources(std::optional<QString> author,
                                                             std::optional<QString> coverPath, int generation,
                                                             int retag, QString title) {
  const PlayerSessionState s = state();
  // A load in progress owns the player, so the retag stands back instead of swapping sources under
  // it.
  if (!s.bookId || !s.ready || loadingBookId_ || !isCurrentSession(*s.bookId, generation)) co_return;
  const QString bookId = *s.bookId;
  const std::vector<audio::EngineSource> current = s_.player->sequence();
  if (current.empty()) co_return;
  std::vector<audio::EngineSource> next = retagPlaybackSources(author, bookId, s.chapters, coverPath, current, title);
  // Replacing sources interrupts the engine, so it is skipped when the rebuilt list needs no
  // replacement.
  if (!playbackSourcesNeedPlayerReplace(current, next)) co_return;

  const bool wasPlaying = s_.player->playing();
  const int last = static_cast<int>(next.size()) - 1;
  // The fallback is a chapter ordinal, which can exceed the source list. With one embedded file
  // and chapter 7 active, last is 0 and the index becomes 0.
  const int index = std::clamp(s_.player->currentIndex().value_or(s.activeChapterOrdinal), 0, last);
  // Where the listener is now: the engine's position in its item. The
  // state's positions follow only the engine's events, which can lie far
  // behind while playback runs.
  Ms position = s.topology == audio::AudioTopology::separateFiles ? s.chapterPosition : s.sourcePosition;
  try {
    position = s_.player->position();
  } catch (...) {
    diagnostics::ignoreFailure("player.position");
  }

  std::exception_ptr failure;
  try {
    if (next.size() == 1) {
      audio::EngineSource only = next.front();
      co_await s_.player->setAudioSource(only, position);
    } else {
      co_await s_.player->setAudioSources(next, index, position);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Without loaded sources there is no position to restore, so neither the seek nor the play
  // request follows.
  if (failure) {
    AppLog::error(QStringLiteral("player-retag"), failure);
    co_return;
  }
  auto latest = [&] { return isCurrentSession(bookId, generation) && retag == retagGeneration_; };
  if (!latest()) co_return;
  // The load was given a start position, but the player may report another one. A seek follows
  // when the gap exceeds the tolerance in either direction.
  if (std::llabs(s_.player->position().count() - position.count()) > kRetagSeekToleranceMs) {
    const std::optional<int> seekIndex = next.size() == 1 ? std::nullopt : std::optional<int>(index);
    try {
      co_await seekChecked(position, seekIndex);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) AppLog::error(QStringLiteral("player-retag-seek"), failure);
  }
  // A failed corrective seek was logged and does not stop playback from resuming. A listener who
  // had paused stays paused.
  if (latest() && wasPlaying) requestPlay(bookId, generation);
}

}  // namespace vn::player
