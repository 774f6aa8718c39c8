// DbLibraryBulkActions: the library's bulk actions over the database, book
// by book, each book awaited before the next; and the provider that rebuilds
// them whenever what they run on changes.
#pragma once

#include "desktop/data/library/library_bulk_actions.h"
#include "desktop/data/library/library_environment.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vn::db {
class AppDatabase;
class BookDao;
struct Book;
}  // namespace vn::db

namespace vn::events {
class AppEventBus;
}

namespace vn::library {
class BookCompletionService;
}

namespace vn::repositories {
class TranscriptionService;
}

namespace vn::desktoplibrary {

class FileHealthIndex;
class NarratorIndex;

class DbLibraryBulkActions : public LibraryBulkActions {
 public:
  // Live books are read this many ids per query.
  static constexpr int kIdChunk = 400;
  using MoveToTrash = std::function<QCoro::Task<QStringList>(QStringList paths)>;

  struct Parts {
    std::shared_ptr<db::AppDatabase> database;
    DeleteBookAction deleteBook;
    std::shared_ptr<FileHealthIndex> fileHealth;  // optional
    // The paths it could not move.
    MoveToTrash moveToTrash;
    std::shared_ptr<NarratorIndex> narrators;
    std::function<void(QString bookId)> unloadIfPlaying;  // optional
    BookAction retranscribe;                              // optional
    std::shared_ptr<repositories::TranscriptionService> transcription;
    // The application's own books folder, empty while it is not known.
    std::function<QString()> booksFolder;
    // Called after a book was marked finished; optional.
    std::function<void()> onCompleted;
    // Where a finished book is announced; optional.
    std::shared_ptr<events::AppEventBus> events;
  };

  explicit DbLibraryBulkActions(Parts parts);
  ~DbLibraryBulkActions() override;

  QCoro::Task<DeletePreview> previewDelete(QStringList ids) override;
  QCoro::Task<BulkResult> deleteBooks(QStringList ids, bool recycle) override;
  QCoro::Task<BulkResult> transcribe(QStringList ids) override;
  QCoro::Task<BulkResult> retranscribe(QStringList ids) override;
  QCoro::Task<BulkResult> markFinished(QStringList ids) override;
  QCoro::Task<BulkResult> markUnfinished(QStringList ids) override;

 private:
  using LiveBooks = std::map<QString, db::Book>;
  using StartBook = std::function<QCoro::Task<void>(QString bookId)>;
  using PerBook = std::function<QCoro::Task<BulkItem>(QString id, db::Book book)>;

  QCoro::Task<std::vector<db::Book>> liveBooks(QStringList ids);
  // The book's "desktop_path" files, by locator.
  QCoro::Task<QStringList> referencedFiles(QString bookId);
  // Whether a live book other than `bookId` plays from the path.
  QCoro::Task<bool> usedByAnotherBook(QString path, QString bookId);
  // Of the paths, those outside the books folder (all of them while it is unknown).
  QStringList personalFiles(const QStringList& paths) const;
  // Each distinct id in order: a book that is not live is skipped, every
  // other one handed to `perBook`.
  QCoro::Task<BulkResult> eachLiveBook(BulkAction action, QStringList ids, PerBook perBook);
  QCoro::Task<BulkItem> deleteOne(QString id, bool recycle);
  QCoro::Task<BulkItem> finishOne(QString id, db::Book book);
  QCoro::Task<BulkItem> unfinishOne(QString id, db::Book book);
  QCoro::Task<bool> unfinish(QString id);
  QCoro::Task<BulkResult> runTranscription(BulkAction action, QStringList ids, StartBook start, bool skipReady);
  QCoro::Task<void> resetAndStart(QString bookId);

  Parts parts_;
  std::shared_ptr<db::BookDao> books_;
  std::shared_ptr<library::BookCompletionService> completion_;
};

// The bulk actions over the library environment, the transcription jobs, the
// trash and the file-health index; a change of any of them makes new ones.
extern const services::Provider<std::shared_ptr<LibraryBulkActions>> libraryBulkActionsProvider;

}  // namespace vn::desktoplibrary
