// BookRetranscriber: throws a book's transcript away and queues the book
// again, with the job queue paused from the cancel of the old job until the
// old files are gone. The old files are only moved aside until the row reset
// and the new job are accepted; on any failure they, and the row's transcript
// columns, are put back, so a failed restart leaves the old transcript as it
// was.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vn::desktoplibrary {

// A book's transcript columns as a reset found them.
struct TranscriptColumns {
  bool ready = false;
  std::optional<QString> path;  // as stored
  bool operator==(const TranscriptColumns&) const = default;
};

// The queue did not take the book again; nothing was changed.
class RestartRefused : public std::runtime_error {
 public:
  RestartRefused() : std::runtime_error("The transcription queue did not take the book again") {}
};

// Transcript files moved aside under a name no start-up repair reads, until
// they are deleted or put back. A file that cannot be moved stays in place.
class SetAsideFiles {
 public:
  static SetAsideFiles moveAside(const QStringList& files);
  // Moves every file back; one that cannot go back is left aside.
  void restore();
  // Deletes them; errors are ignored.
  void discard();
  std::size_t size() const { return moved_.size(); }

 private:
  std::vector<std::pair<QString, QString>> moved_;  // original, aside
};

// Moves `files` aside and runs `replace` (the row change and the new job):
// on success the old files are deleted; on failure they go back, `undo`
// runs, and the failure is passed on. `forget` drops what was derived from
// the files, after each change of them.
QCoro::Task<void> replaceTranscript(QStringList files, std::function<void()> forget,
                                    std::function<QCoro::Task<void>()> replace,
                                    std::function<QCoro::Task<void>()> undo);

class BookRetranscriber {
 public:
  struct Steps {
    // Unloads the player when it plays the book.
    std::function<QCoro::Task<void>(QString bookId)> unloadIfPlaying;
    // Cancels the book's job; completes when its run has ended.
    std::function<QCoro::Task<void>(QString bookId)> cancelJob;
    std::function<void(bool paused)> setPaused;
    std::function<QCoro::Task<QStringList>(QString bookId)> transcriptFiles;
    // Clears the ready flag and the transcript path; answers what was there.
    std::function<QCoro::Task<TranscriptColumns>(QString bookId)> resetTranscript;
    std::function<QCoro::Task<void>(QString bookId, TranscriptColumns columns)> restoreTranscript;
    // Queues the whole book; answers whether the queue took it.
    std::function<QCoro::Task<bool>(QString bookId)> enqueue;
    std::function<void(QString bookId)> forgetCaches;
  };

  explicit BookRetranscriber(Steps steps) : steps_(std::move(steps)) {}

  // Fails when a step fails or the queue refuses the book; the queue is
  // released in every case once it was paused.
  QCoro::Task<void> call(QString bookId);

 private:
  // Everything between the pause and the release of the queue.
  QCoro::Task<void> restart(QString bookId);

  Steps steps_;
};

}  // namespace vn::desktoplibrary
