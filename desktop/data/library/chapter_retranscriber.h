// ChapterRetranscriber: throws one chapter's transcript away and queues the
// book again over its job's scope with the chapter added. Like the book
// action, it keeps the old files aside until the new job is accepted and
// puts everything back when the restart fails.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <utility>

namespace vn::desktoplibrary {

using ChapterIdxs = std::set<int>;

// The book's current job: its scope (none: the whole book) and whether there is one.
struct CurrentJobScope {
  std::optional<ChapterIdxs> scope;
  bool hasJob = false;
};

// The scope of the new job: the job's scope with the chapter added, the
// whole book for a whole-book job, or the chapter alone without a job.
std::optional<ChapterIdxs> retranscribeScope(const CurrentJobScope& current, int chapterIndex);

class ChapterRetranscriber {
 public:
  struct Steps {
    std::function<QCoro::Task<void>(QString bookId, int chapterIndex)> unloadIfPlaying;
    std::function<CurrentJobScope(QString bookId)> currentScope;
    std::function<QCoro::Task<void>(QString bookId)> cancelJob;
    std::function<void(bool paused)> setPaused;
    std::function<QCoro::Task<QStringList>(QString bookId, int chapterIndex)> chapterFiles;
    std::function<void(QString bookId)> forgetCaches;
    // Clears the book's ready flag; answers the flag it found.
    std::function<QCoro::Task<bool>(QString bookId)> clearReady;
    std::function<QCoro::Task<void>(QString bookId, bool ready)> restoreReady;
    // Answers whether the queue took the book.
    std::function<QCoro::Task<bool>(QString bookId, std::optional<ChapterIdxs> scope)> enqueue;
  };

  explicit ChapterRetranscriber(Steps steps) : steps_(std::move(steps)) {}

  QCoro::Task<void> call(QString bookId, int chapterIndex);

 private:
  QCoro::Task<void> restart(QString bookId, int chapterIndex, CurrentJobScope current);

  Steps steps_;
};

}  // namespace vn::desktoplibrary
