// BookDeletionService: deletes one book from the library. The row stays as
// a tombstone with its deletion time (a later import of the same audio still
// recognises it); around that one transaction the service stops what still
// uses the book, records a "deleted" event, releases the audio sources
// nothing needs any more and removes the application's own files of the
// book from the books folder. The user's own audio files are never touched.
#pragma once

#include "shared/core/db/tables/audio_sources.h"
#include "shared/core/db/tables/book_chapters.h"
#include "shared/core/db/tables/books.h"
#include "shared/core/util/async/shared_task.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vn::storage {
class BookLifecycleLock;
}  // namespace vn::storage

namespace vn::db {
class AppDatabase;
class BookDao;
}  // namespace vn::db

namespace vn::library {

struct BookDeletionResult {
  // True when this call turned a live book into a tombstone.
  bool deleted = false;
  // One per clean-up that failed: "audio-access:<source id>", "storage", or
  // the file or folder name; empty when nothing was deleted.
  QStringList warnings;
  // The files and folders among the warnings: the start-up clean-up of
  // tombstones removes them next time.
  QStringList deferredFiles() const;
  bool operator==(const BookDeletionResult&) const = default;
};

class BookDeletionService {
 public:
  using BookOperation = std::function<QCoro::Task<void>(QString bookId)>;
  using SourceOperation = std::function<QCoro::Task<void>(db::AudioSourceRecord source)>;
  using FolderLookup = std::function<QCoro::Task<QString>()>;
  using Clock = std::function<QDateTime()>;

  struct Hooks {
    // The managed books folder (required).
    FolderLookup booksDirectory;
    // The registry's per-book lock table (required).
    std::shared_ptr<storage::BookLifecycleLock> locks;
    BookOperation cancelDesktopJobs;
    BookOperation cancelEbookAlignment;
    BookOperation onDeleted;
    // Gives back a source's persisted access before its row is deleted;
    // none: nothing to give back, and the row is deleted all the same.
    SourceOperation releaseAudioSource;
    // The current local time; the system clock by default.
    Clock clock;
  };

  BookDeletionService(std::shared_ptr<db::BookDao> dao, BookOperation cancelTranscription,
                      std::shared_ptr<db::AppDatabase> database, BookOperation stopPlayback, Hooks hooks = {});

  // Runs under the book's lifecycle lock; a second call while one runs
  // shares it.
  QCoro::Task<BookDeletionResult> deleteBook(QString bookId);

  // The start-up pass over every tombstone, one after another under its
  // lifecycle lock: detach and release its sources and remove its owned
  // files. Never fails: a failed query or book is printed and the next
  // book handled.
  QCoro::Task<void> cleanupPendingTombstones();
  // The start-up pass repeats these two for every tombstone.
  QCoro::Task<QStringList> releaseSources(QStringList sourceIds);
  QCoro::Task<QStringList> cleanupOwnedFiles(db::Book book, std::vector<db::BookChapter> chapters, qint64 deletedAtMs);

 private:
  QCoro::Task<BookDeletionResult> deleteNow(QString bookId);
  // Whole seconds, counted toward minus infinity.
  QDateTime wholeSecondNow() const;
  QCoro::Task<bool> isCurrentTombstone(QString bookId, qint64 deletedAtMs);

  std::shared_ptr<db::BookDao> dao_;
  BookOperation cancelTranscription_;
  std::shared_ptr<db::AppDatabase> database_;
  BookOperation stopPlayback_;
  Hooks hooks_;
  std::map<QString, async::SharedTask<BookDeletionResult>> running_;
};

}  // namespace vn::library
