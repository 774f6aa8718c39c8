// The whole-book restart of a transcript, and the set-aside of old files.
#include "desktop/data/library/book_retranscriber.h"

#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/sync/atomic_replace.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace vn::desktoplibrary {

// Replaces a transcript as one undoable step: the old files are renamed, the row is reset and the
// job queued, and then the renamed files are either deleted or put back. BookRetranscriber
// brackets this with the queue's pause and release and supplies the row changes as functions,
// while replaceTranscript decides between commit and rollback and knows nothing of books. The list
// of moved files is the only record of where the old ones went, so it has to end in restore or
// discard.
SetAsideFiles SetAsideFiles::moveAside(const QStringList& files) {
  SetAsideFiles aside;
  const QString stamp = QString::number(sync::replaceStampNow());
  for (const QString& file : files) {
    try {
      if (!QFileInfo(file).isFile()) continue;
      const QString moved = file + ".retranscribe-" + stamp;
      // Only a rename that worked is recorded, so restore and discard never touch a file that
      // stayed in place. With stamp 17, "a.json" becomes "a.json.retranscribe-17".
      if (QFile::rename(file, moved)) aside.moved_.emplace_back(file, moved);
    } catch (...) {
      // Checked and moved one by one: the next file is tried.
      diagnostics::ignoreFailure("library.retranscribe.setAside");
    }
  }
  return aside;
}

void SetAsideFiles::restore() {
  // The exchange empties the list first, so a second restore, or a discard after it, does nothing.
  for (const auto& [original, moved] : std::exchange(moved_, {})) {
    // QFile::rename does not overwrite, so a file written at the old name in the meantime has to
    // go first.
    if (QFileInfo::exists(original)) QFile::remove(original);
    QFile::rename(moved, original);
  }
}

void SetAsideFiles::discard() {
  for (const auto& [original, moved] : std::exchange(moved_, {})) QFile::remove(moved);
}

QCoro::Task<void> BookRetranscriber::call(QString bookId) {
  // Unloading comes before the pause: if it fails, the queue was never paused and needs no
  // release.
  QCoro::Task<void> unloading = steps_.unloadIfPlaying(bookId);
  co_await std::move(unloading);
  steps_.setPaused(true);
  std::exception_ptr failure;
  try {
    QCoro::Task<void> restarting = restart(bookId);
    co_await std::move(restarting);
  } catch (...) {
    // The exception is kept and thrown again below, so the queue is released on both paths.
    failure = std::current_exception();
  }
  steps_.setPaused(false);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> replaceTranscript(QStringList files, std::function<void()> forget,
                                    std::function<QCoro::Task<void>()> replace,
                                    std::function<QCoro::Task<void>()> undo) {
  SetAsideFiles aside = SetAsideFiles::moveAside(files);
  forget();
  std::exception_ptr failure;
  try {
    QCoro::Task<void> replacing = replace();
    co_await std::move(replacing);
  } catch (...) {
    // A handler may not contain co_await, so the failure is stored and the asynchronous undo runs
    // after the block.
    failure = std::current_exception();
  }
  if (!failure) {
    aside.discard();
    co_return;
  }
  aside.restore();
  try {
    QCoro::Task<void> undoing = undo();
    co_await std::move(undoing);
  } catch (...) {
    // The first failure is the one reported.
    diagnostics::ignoreFailure("library.retranscribe.undo");
  }
  // Caches may have been filled while the files were away, so they are dropped again now that the
  // old ones are back.
  forget();
  std::rethrow_exception(failure);
}

QCoro::Task<void> BookRetranscriber::restart(QString bookId) {
  QCoro::Task<void> cancelling = steps_.cancelJob(bookId);
  co_await std::move(cancelling);
  QCoro::Task<QStringList> listing = steps_.transcriptFiles(bookId);
  const QStringList files = co_await std::move(listing);
  // Shared by replace and undo. It stays empty until the reset has answered, which tells undo
  // whether there is anything to put back.
  auto replaced = std::make_shared<std::optional<TranscriptColumns>>();
  // The lambdas refer to this object's steps, so it must outlive the returned task.
  const Steps& steps = steps_;
  std::function<QCoro::Task<void>()> replace = [&steps, bookId, replaced]() -> QCoro::Task<void> {
    QCoro::Task<TranscriptColumns> resetting = steps.resetTranscript(bookId);
    *replaced = co_await std::move(resetting);
    QCoro::Task<bool> queueing = steps.enqueue(bookId);
    const bool accepted = co_await std::move(queueing);
    if (!accepted) throw RestartRefused();
  };
  std::function<QCoro::Task<void>()> undo = [&steps, bookId, replaced]() -> QCoro::Task<void> {
    if (!*replaced) co_return;
    QCoro::Task<void> restoring = steps.restoreTranscript(bookId, **replaced);
    co_await std::move(restoring);
  };
  std::function<void()> forget = [&steps, bookId] { steps.forgetCaches(bookId); };
  QCoro::Task<void> replacing = replaceTranscript(files, std::move(forget), std::move(replace), std::move(undo));
  co_await std::move(replacing);
}

}  // namespace vn::desktoplibrary
