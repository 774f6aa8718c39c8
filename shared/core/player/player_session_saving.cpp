// Saving the listener's place: the chapter and book positions, chapter
// completion at 95 %, the book's completion after its last chapter, and the
// hand-over to the progress sync.
#include "shared/core/player/player_session.h"

#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/player/resume_points.h"

#include <algorithm>

namespace vn::player {

using diagnostics::AppLog;

namespace {

// A chapter counts as heard from this share of it on.
constexpr qint64 kCompletePercent = 95;

}  // namespace

QCoro::Task<void> PlayerSessionNotifier::flushNow() {
  auto self = shared_from_this();
  // Nothing played or moved: the stored place is still the place.
  if (!live_ || !placeMoved_) co_return;
  const PlayerSessionState s = state();
  // The place as it is now; the upload carries the same place.
  const ListeningPlace place = notePlace();
  if (!place.bookId) co_return;
  const bool listening = place.playRequested && !place.finished;
  co_await persistChapterPosition(*place.bookId, s.chapters, place.chapterOrdinal, Ms{place.chapterPositionMs}, false,
                                  listening);
  if (!live_ || !s_.hooks.queueUpload) co_return;
  ProgressUpload upload{*place.bookId, place.positionMs, place.durationMs, place.finished, !place.playRequested};
  co_await s_.hooks.queueUpload(upload);
}

QCoro::Task<void> PlayerSessionNotifier::flushOnTheWay(const QString& step) {
  auto self = shared_from_this();
  std::exception_ptr failure;
  try {
    co_await flushNow();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) AppLog::error(step, AppLog::errorTypeName(failure));
}

QCoro::Task<void> PlayerSessionNotifier::persistChapterPosition(QString bookId, Chapters chapters, int ordinal,
                                                                Ms position, bool forceComplete, bool listening) {
  auto self = shared_from_this();
  if (!live_ || ordinal < 0 || ordinal >= static_cast<int>(chapters.size())) co_return;
  const db::BookChapter& chapter = chapters[ordinal];
  const qint64 duration = std::max<qint64>(chapter.durationMs, 0);
  const qint64 p = std::clamp<qint64>(position.count(), 0, duration);
  const qint64 chapterIndex = chapter.chapterIndex;
  co_await s_.books->updateChapterPosition(bookId, chapterIndex, p);
  const std::chrono::microseconds bookPosition = std::chrono::milliseconds(globalMs(chapters, ordinal, p));
  co_await s_.books->updatePosition(bookId, bookPosition);

  const bool done = forceComplete || (duration > 0 && p >= duration * kCompletePercent / 100);
  const bool atTheEnd = done && ordinal == static_cast<int>(chapters.size()) - 1;
  if (listening && !atTheEnd) co_await s_.books->reopenFinished(bookId);
  if (!done) co_return;
  if (!chapter.completedAt) co_await s_.books->markChapterCompleted(bookId, chapterIndex);
  if (ordinal != static_cast<int>(chapters.size()) - 1 || !s_.hooks.maybeAutoComplete) co_return;
  const std::optional<db::Book> book = co_await s_.books->findById(bookId);
  if (!book) co_return;
  const QString title = book->title;
  co_await s_.hooks.maybeAutoComplete(bookId, title);
}

}  // namespace vn::player
