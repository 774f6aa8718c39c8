// LibraryEnvironment: what the library data side runs on, the real library
// or the in-memory demo library, with the browser interface it answers the
// library screen through.
#pragma once

#include "desktop/data/library/library_indexes.h"
#include "desktop/data/library/library_records.h"
#include "shared/core/services/async_value.h"
#include "shared/features/library/book_deletion_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vn::db {
class AppDatabase;
}

namespace vn::desktoplibrary {

using BookAction = std::function<QCoro::Task<void>(QString bookId)>;
// Deletes one book; the result says whether it was deleted and which files
// were left for the next start.
using DeleteBookAction = std::function<QCoro::Task<library::BookDeletionResult>(QString bookId)>;

struct LibraryEnvironment {
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<NarratorIndex> narrators;
  std::shared_ptr<NewBooksIndex> newBooks;
  // The existence test file health uses instead of the disk; none probes the disk.
  FileHealthIndex::ExistsProbe fileExists;
  DeleteBookAction deleteBook;
  // Transcribes one book again from scratch; optional.
  BookAction retranscribe;
  // A stored path to the path to check; none: re-rooted onto the books folder
  // of the registry's paths.
  FileHealthIndex::Resolve resolvePath;
  // Unloads the book when the now-playing controller holds it; optional.
  std::function<void(QString bookId)> unloadIfPlaying;
  // Completes when the environment's data is in place; optional.
  std::function<QCoro::Task<void>()> ready;
  // Releases what the environment created; optional.
  std::function<void()> dispose;
};

// The library screen's queries: pages of entries, sections and tab counts.
// `changes` fires once per change that may alter an answer: a write to
// `books` or `listening_sessions`, a file-health change or a "new" badge
// change.
class LibraryBrowser : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPageSize = LibraryListState::kPageSize;

  virtual QCoro::Task<LibraryPage> page(LibraryQuery query, int limit, int offset) = 0;
  virtual QCoro::Task<LibrarySections> sections(LibraryQuery query) = 0;
  virtual QCoro::Task<LibraryCounts> counts(LibraryQuery query) = 0;
  // The counts, the sections and the first `limit` entries, as they stood
  // together; by default one query after another.
  virtual QCoro::Task<LibrarySnapshot> snapshot(LibraryQuery query, int limit);
  // The ids of every book matching the query, in the query's order.
  virtual QCoro::Task<QStringList> ids(LibraryQuery query) = 0;
  // A full file-health scan of the library.
  virtual QCoro::Task<void> refreshFileHealth() = 0;
  // The live books of the whole library whose files are missing; 0 without
  // a query while no book is missing.
  virtual QCoro::Task<int> missingCount() = 0;
  // missingCount, again 200 ms after the last of a burst of `changes`; each
  // distinct count once. Computes while the stream is held.
  std::shared_ptr<services::ValueStream<int>> watchMissingCount();
  virtual void dispose() {}

 signals:
  void changes();
};

}  // namespace vn::desktoplibrary
