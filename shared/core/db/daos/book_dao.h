// BookDao: the library's books read and watched, their state and place
// written; the other concepts over the same tables (chapter edits, relinks,
// imports, inspection, appends, audio sources) are DAOs of their own that
// BookDao hands out.
//
// Rules every operation of those DAOs follows:
// - Updates are partial: only the present columns are written; an update
//   with nothing to write runs no statement and reports 0 rows.
// - Paths written into books and book_chapters are file names (the last
//   component, "\" and "/" both separating); a file's full location lives in
//   the locator of its audio_sources row.
// - An operation of several statements runs in one transaction: all of it
//   takes effect or none does, and watchers hear of it after the commit.
// - Checks that need no database run before any statement.
// - After a change of which chapter comes first or which audio a chapter
//   plays, the book's audio_path and audio_source_id follow its first chapter.
// - A book is live while deleted_at is NULL; each operation says whether it
//   sees soft-deleted books.
// Failures are ArgumentError (a value the caller must not pass) or
// StateError (rows that do not allow the operation); database errors pass
// through unchanged.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "shared/core/db/daos/book_rows_dao.h"
#include "shared/core/db/table_watch.h"
#include "shared/core/db/tables/books.h"

namespace vn::db {

class AppDatabase;
class SqlExecutor;

class AudioSourceDao;
class BookImportDao;
class BookInspectionDao;
class BookRelinkDao;
class ChapterAppendDao;
class ChapterEditDao;

class BookDao : private BookRowsDao {
 public:
  explicit BookDao(AppDatabase& db);
  ~BookDao();
  BookDao(const BookDao&) = delete;
  BookDao& operator=(const BookDao&) = delete;

  // ---- reads and watches ----
  QCoro::Task<std::optional<Book>> findById(QString id);  // live only
  QCoro::Task<std::optional<Book>> findByIdIncludingDeleted(QString id);
  // Any book's chapters, live or not, by chapter_index.
  QCoro::Task<std::vector<BookChapter>> chaptersFor(QString bookId);
  std::shared_ptr<WatchedQuery<std::vector<BookChapter>>> watchChapters(QString bookId);
  // Live books, newest added first.
  std::shared_ptr<WatchedQuery<std::vector<Book>>> watchAll();
  // Live books, oldest added first.
  QCoro::Task<std::vector<Book>> listLiveBooks();
  // Live finished books, latest finished first.
  std::shared_ptr<WatchedQuery<std::vector<Book>>> watchFinished();
  QCoro::Task<std::optional<Book>> latestFinishedBook();
  QCoro::Task<std::vector<Book>> findDeletedBooks();
  QCoro::Task<std::vector<Book>> findAutoTranscribePendingBooks();
  // Live books added before `cutoff`, in the order the database returns them.
  QCoro::Task<std::vector<Book>> liveBooksAddedBefore(QDateTime cutoff);
  // Live books whose alignment was queued or running.
  QCoro::Task<std::vector<Book>> findRecoverableEbookAlignments();
  // The newest started live book, else the newest live book.
  QCoro::Task<std::optional<Book>> getFeatured();
  // Started live books then unstarted ones, each newest first, at most 6.
  QCoro::Task<std::vector<Book>> getFeaturedList();
  QCoro::Task<std::optional<QDateTime>> latestQuoteAt();
  QCoro::Task<std::optional<QDateTime>> latestChapterCompletedAt();
  // Finished books, soft-deleted ones included.
  QCoro::Task<qint64> totalHistoricalFinishedBooksCount();

  // ---- single-row state updates (one statement each; rows changed) ----
  // Live books: the position in whole milliseconds, fractions dropped.
  QCoro::Task<qint64> updatePosition(QString bookId, std::chrono::microseconds position);
  QCoro::Task<qint64> markFinished(QString bookId);
  // A finished live book the listener plays again is in progress again; its
  // place is kept. Rows changed: 0 for a book that was not finished.
  QCoro::Task<qint64> reopenFinished(QString bookId);
  QCoro::Task<qint64> setTranscriptReady(QString bookId, bool ready);
  QCoro::Task<qint64> markTranscriptReady(QString bookId, std::optional<QString> transcriptPath);
  QCoro::Task<qint64> markTranscriptPartial(QString bookId, std::optional<QString> transcriptPath);
  // Live or soft-deleted books from here on.
  QCoro::Task<qint64> resetTranscript(QString bookId);
  // Clears the flag: it is set only by inserts, chapter changes and the relink reset.
  QCoro::Task<qint64> setAutoTranscribePending(QString bookId);
  QCoro::Task<qint64> setPostImportIntent(QString bookId, QString intent);
  QCoro::Task<qint64> updateMetadata(QString bookId, BookMetadataUpdate values);
  QCoro::Task<qint64> updateSynopsis(QString bookId, std::optional<QString> synopsis);
  QCoro::Task<qint64> updateGenre(QString bookId, std::optional<QString> genre);
  // The book page's edits of a live book: whichever of title, author, genre,
  // release year, cover path and cover template the values carry.
  QCoro::Task<qint64> updateEditedDetails(QString bookId, BooksCompanion values);
  QCoro::Task<qint64> setReadAlongSource(QString bookId, QString source);
  // Also clears ebook_alignment_quality.
  QCoro::Task<qint64> setEbookAlignmentState(QString bookId, QString state);
  // Chapters of live books; watchers of books and book_chapters re-read either way.
  QCoro::Task<void> updateChapterPosition(QString bookId, qint64 chapterIndex, qint64 positionMs);
  QCoro::Task<void> markChapterCompleted(QString bookId, qint64 chapterIndex);

  // ---- a live book's place through `ex`: the database or a transaction open on it ----
  using BookRowsDao::findByIdIn;
  QCoro::Task<qint64> updatePositionIn(SqlExecutor& ex, QString bookId, std::chrono::microseconds position);
  QCoro::Task<void> updateChapterPositionIn(SqlExecutor& ex, QString bookId, qint64 chapterIndex, qint64 positionMs);
  QCoro::Task<qint64> setFinishedAtIn(SqlExecutor& ex, QString bookId, QDateTime finishedAt);

  // ---- the other concepts over the same database, each in a header of its own ----
  // They live as long as this DAO, so a task of theirs may outlast the call.
  ChapterEditDao& chapterEdits() const;
  BookRelinkDao& relink() const;
  BookImportDao& imports() const;
  BookInspectionDao& inspection() const;
  ChapterAppendDao& appends() const;
  AudioSourceDao& audioSources() const;

 private:
  const std::unique_ptr<ChapterEditDao> chapterEdits_;
  const std::unique_ptr<BookRelinkDao> relink_;
  const std::unique_ptr<BookImportDao> imports_;
  const std::unique_ptr<BookInspectionDao> inspection_;
  const std::unique_ptr<ChapterAppendDao> appends_;
  const std::unique_ptr<AudioSourceDao> audioSources_;
};

}  // namespace vn::db
