// The restart of one chapter's transcript.
#include "desktop/data/library/chapter_retranscriber.h"

#include "desktop/data/library/book_retranscriber.h"

#include <memory>

namespace vn::desktoplibrary {

// Restarts one chapter by queueing a new job that covers what the book's current job covered plus
// that chapter. The current scope is noted first, then the queue is paused, the job cancelled and
// the file swap handed to replaceTranscript, with the ready flag as the only row state to undo. An
// empty scope means the whole book here, so it must not be confused with an empty set of chapters.
std::optional<ChapterIdxs> retranscribeScope(const CurrentJobScope& current, int chapterIndex) {
  if (!current.hasJob) return ChapterIdxs{chapterIndex};
  if (!current.scope) return std::nullopt;
  ChapterIdxs scope = *current.scope;
  // A job over {2, 5} with chapter 3 added gives {2, 3, 5}; a chapter already in the set changes
  // nothing.
  scope.insert(chapterIndex);
  return scope;
}

QCoro::Task<void> ChapterRetranscriber::call(QString bookId, int chapterIndex) {
  QCoro::Task<void> unloading = steps_.unloadIfPlaying(bookId, chapterIndex);
  co_await std::move(unloading);
  // Read before the cancel in restart, which ends the very job this describes. The copy is passed
  // along, so the new job can still take over its chapters.
  const CurrentJobScope current = steps_.currentScope(bookId);
  steps_.setPaused(true);
  std::exception_ptr failure;
  try {
    QCoro::Task<void> restarting = restart(bookId, chapterIndex, current);
    co_await std::move(restarting);
  } catch (...) {
    failure = std::current_exception();
  }
  steps_.setPaused(false);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ChapterRetranscriber::restart(QString bookId, int chapterIndex, CurrentJobScope current) {
  QCoro::Task<void> cancelling = steps_.cancelJob(bookId);
  co_await std::move(cancelling);
  QCoro::Task<QStringList> listing = steps_.chapterFiles(bookId, chapterIndex);
  const QStringList files = co_await std::move(listing);
  const std::optional<ChapterIdxs> scope = retranscribeScope(current, chapterIndex);
  // Empty means the flag was never cleared and undo leaves the row alone; a held false is a real
  // old value and is written back.
  auto wasReady = std::make_shared<std::optional<bool>>();
  const Steps& steps = steps_;
  std::function<QCoro::Task<void>()> replace = [&steps, bookId, scope, wasReady]() -> QCoro::Task<void> {
    QCoro::Task<bool> clearing = steps.clearReady(bookId);
    *wasReady = co_await std::move(clearing);
    QCoro::Task<bool> queueing = steps.enqueue(bookId, scope);
    const bool accepted = co_await std::move(queueing);
    // The throw sends a refusal down the same path as a failed step, so the files and flag are put
    // back.
    if (!accepted) throw RestartRefused();
  };
  std::function<QCoro::Task<void>()> undo = [&steps, bookId, wasReady]() -> QCoro::Task<void> {
    if (!*wasReady) co_return;
    QCoro::Task<void> restoring = steps.restoreReady(bookId, **wasReady);
    co_await std::move(restoring);
  };
  std::function<void()> forget = [&steps, bookId] { steps.forgetCaches(bookId); };
  QCoro::Task<void> replacing = replaceTranscript(files, std::move(forget), std::move(replace), std::move(undo));
  co_await std::move(replacing);
}

}  // namespace vn::desktoplibrary
