// BookDao: the one way to read and change the library's books, their chapters
// and the audio files they play from.
//
// Rules every operation follows:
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

#include "shared/core/db/daos/book_dao_records.h"
#include "shared/core/db/daos/dao_errors.h"
#include "shared/core/db/table_watch.h"
#include "shared/core/db/tables/books.h"

namespace vn::db {

class AppDatabase;
class SqlExecutor;

class BookDao {
 public:
  explicit BookDao(AppDatabase& db) : db_(db) {}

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
  QCoro::Task<std::optional<Book>> findByIdIn(SqlExecutor& ex, QString id);
  QCoro::Task<qint64> updatePositionIn(SqlExecutor& ex, QString bookId, std::chrono::microseconds position);
  QCoro::Task<void> updateChapterPositionIn(SqlExecutor& ex, QString bookId, qint64 chapterIndex, qint64 positionMs);
  QCoro::Task<qint64> setFinishedAtIn(SqlExecutor& ex, QString bookId, QDateTime finishedAt);

  // ---- chapter edits (live or not) ----
  // `order` names every chapter once; the chapters take indexes 0..n-1 in it.
  QCoro::Task<void> reorderChapters(QString bookId, QStringList order);
  // Deletes the chapters in `removed` (unknown ids ignored), numbers the kept
  // ones as `order` says and returns the removed rows in their old order.
  QCoro::Task<std::vector<BookChapter>> applyBookEdits(QString bookId, QStringList order, std::set<QString> removed);
  QCoro::Task<void> renameChapter(QString bookId, QString chapterId, QString title);

  // ---- relinking to new audio files (live books) ----
  // Returns the source ids the changed rows no longer refer to.
  QCoro::Task<std::set<QString>> replaceReferencedAudioSource(QString bookId, std::optional<QString> chapterId,
                                                              QString path, bool wholeBook,
                                                              AudioSourceRecordsCompanion source);
  QCoro::Task<std::set<QString>> replaceReferencedAudioSources(
      QString bookId, std::vector<ReferencedAudioSourceReplacement> replacements);
  // After a relink to a different recording: positions, durations, transcript
  // state, fingerprint, notes, bookmarks and listening records of the book go.
  QCoro::Task<void> resetAfterMismatchedRelink(QString bookId, std::optional<QString> chapterId);

  // ---- inserts and audio-source lookups ----
  QCoro::Task<void> insertReferencedBook(BooksCompanion book, std::vector<BookChaptersCompanion> chapters,
                                         std::vector<AudioSourceRecordsCompanion> sources);
  // As insertReferencedBook, the book marked as being copied into the books folder.
  QCoro::Task<void> insertImportingReferencedBook(BooksCompanion book, std::vector<BookChaptersCompanion> chapters,
                                                  std::vector<AudioSourceRecordsCompanion> sources);
  // Returns the new row's row id.
  QCoro::Task<qint64> insertBook(BooksCompanion book);
  QCoro::Task<void> insertChapters(std::vector<BookChaptersCompanion> chapters);
  QCoro::Task<std::optional<AudioSourceRecord>> findAudioSource(QString sourceId);
  QCoro::Task<std::optional<AudioSourceRecord>> findAudioSourceByReference(QString locator, QString sourceKind);
  QCoro::Task<std::optional<Book>> findLiveBySource(QString sourceProvider, QString sourceId);

  // ---- managed import ----
  // Back to "importing" at the clamped percentage, the error cleared.
  QCoro::Task<qint64> updateAudioImportProgress(QString bookId, qint64 percentage);
  QCoro::Task<void> markCopiedSource(QString copyPath, QString bookId, QString sourceId);
  // Moves every chapter to its copy and marks the book ready; returns the former source ids.
  QCoro::Task<std::set<QString>> completeManagedLocalImport(QString bookId,
                                                            std::vector<OwnedAudioSourceReplacement> replacements,
                                                            std::optional<QString> audioFingerprint);
  QCoro::Task<qint64> markAudioImportFailed(QString bookId, QString message);
  QCoro::Task<std::vector<Book>> findImportingBooks();

  // ---- what inspection learns about audio files ----
  QCoro::Task<void> applyInspectedAudioSource(InspectedAudioSource inspected);
  QCoro::Task<void> applyPreDecodeAudioTopology(QString bookId, qint64 probedDurationMs,
                                                std::vector<InspectedAudioChapter> containerChapters,
                                                QString displayName, QString sourceId);
  QCoro::Task<void> updateDiscoveredChapterDuration(QString bookId, QString chapterId, qint64 durationMs);
  QCoro::Task<qint64> updateAudioSourceState(QString sourceId, QString accessState, AudioSourceStateUpdate values = {});
  QCoro::Task<qint64> updateFingerprint(QString bookId, std::optional<QString> fingerprint);
  QCoro::Task<std::optional<Book>> findLiveByFingerprint(QString fingerprint,
                                                         std::optional<QString> excludingId = std::nullopt);
  QCoro::Task<std::optional<Book>> findDeletedByFingerprint(QString fingerprint,
                                                            std::optional<QString> excludingId = std::nullopt);

  // ---- appending, removing and releasing ----
  QCoro::Task<ReferencedChapterAppendResult> appendReferencedFiles(QString bookId,
                                                                   std::vector<ReferencedChapterAppendInput> inputs);
  // -1 when the book has no chapters.
  QCoro::Task<qint64> maxChapterIndex(QString bookId);
  QCoro::Task<qint64> deleteChaptersFromIndex(QString bookId, qint64 chapterIndex);
  QCoro::Task<qint64> updateAfterAppend(QString bookId, QString audioPath, qint64 durationMs);
  // Deletes the chapters that play from those sources and renumbers the rest;
  // returns the sources of the deleted chapters.
  QCoro::Task<std::set<QString>> removeReferencedChapterSources(QString bookId, std::set<QString> sourceIds);
  // Clears audio_source_id on the book and its chapters; returns the ids cleared.
  QCoro::Task<std::set<QString>> detachAudioSourcesForBook(QString bookId);
  // Book rows (live or not) plus chapter rows that name the source.
  QCoro::Task<qint64> audioSourceReferenceCount(QString sourceId);
  // Deletes the source row only while nothing names it, checked and deleted in one statement.
  QCoro::Task<void> deleteAudioSourceIfUnreferenced(QString sourceId);

 private:
  QCoro::Task<std::vector<BookChapter>> chaptersIn(SqlExecutor& ex, QString bookId);
  QCoro::Task<qint64> maxChapterIndexIn(SqlExecutor& ex, QString bookId);
  QCoro::Task<std::optional<AudioSourceRecord>> findAudioSourceByReferenceIn(SqlExecutor& ex, QString locator,
                                                                             QString sourceKind);
  // The id of the stored source with the same kind and locator, or of `source` once inserted.
  QCoro::Task<QString> sourceIdFor(SqlExecutor& ex, AudioSourceRecordsCompanion source);
  QCoro::Task<void> syncBookAudioToFirstChapter(SqlExecutor& ex, QString bookId);
  QCoro::Task<qint64> updateBook(SqlExecutor& ex, BooksCompanion values, QString bookId, bool liveOnly);
  QCoro::Task<void> renumber(SqlExecutor& ex, QString bookId, std::vector<BookChapter> kept, QStringList order);
  QCoro::Task<void> insertReferenced(BooksCompanion book, std::vector<BookChaptersCompanion> chapters,
                                     std::vector<AudioSourceRecordsCompanion> sources, bool importing);
  // Rebuilds the chapters from the container's when the book plays from that
  // one source alone (and `allowRebuild`), or gives its one chapter of that
  // source the probed length; true when it rebuilt.
  QCoro::Task<bool> applyContainerChapters(SqlExecutor& ex, QString bookId, qint64 probedDurationMs,
                                           std::vector<InspectedAudioChapter> containerChapters, QString displayName,
                                           QString sourceId, bool allowRebuild, bool deleteBySource);
  QCoro::Task<qint64> updateSourceState(SqlExecutor& ex, QString sourceId, QString accessState,
                                        AudioSourceStateUpdate given);

  AppDatabase& db_;
};

}  // namespace vn::db
