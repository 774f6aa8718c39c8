// BookDao's single-row updates of books and chapters as a book plays,
// transcribes, imports and aligns.
#include <array>

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_rows.h"

namespace vn::db {

using namespace bookrows;

namespace {

// Writes the small state changes of a book or chapter, each as one statement. The book setters
// mostly check their argument, fill a BooksCompanion with just the columns to change and pass it
// to updateBook, whose last argument decides whether the book must be live (true) or may be
// soft-deleted (false). Chapter updates and reopenFinished use SQL of their own, because their
// conditions go beyond the book id. The methods ending in In take an executor, so they can join a
// transaction the caller has open.
constexpr std::array kPostImportIntents{"auto_transcribe", "ebook_sync", "ebook_reader",
                                        "manual",          "completed",  "desktop_transcribe"};
constexpr std::array kReadAlongSources{"transcript", "ebook"};
// findRecoverableEbookAlignments looks for "queued" and "processing" by literal text, so a change
// to either spelling has to be made there as well.
constexpr std::array kAlignmentStates{"none",   "ready_to_align", "queued",   "processing",
                                      "paused", "reader_only",    "complete", "failed"};

// Exact, case-sensitive membership; otherwise the named argument is refused.
template <size_t N>
void requireOneOf(const QString& value, const std::array<const char*, N>& allowed, const char* name,
                  const char* message) {
  for (const char* a : allowed) {
    if (value == QLatin1String(a)) return;
  }
  // The callers are coroutines and run this check before their statement, so a refused value
  // reaches the caller as an exception when the task is awaited, with nothing written.
  throw ArgumentError(QString::fromLatin1(message), QString::fromLatin1(name), value);
}

// The chapter statements change chapters of live books only, and tell the
// watchers of both tables, since a chapter position is part of a book's place.
const char* const kChapterOfLiveBook =
    " WHERE book_id = ? AND chapter_index = ? AND EXISTS (SELECT 1 FROM books WHERE books.id = "
    "book_chapters.book_id AND books.deleted_at IS NULL)";

TableUpdates chapterAndBookUpdates() {
  return {{QStringLiteral("book_chapters"), UpdateKind::update}, {QStringLiteral("books"), UpdateKind::update}};
}

// A partial row with one column set.
template <class T, class V>
BooksCompanion oneColumn(Value<T> BooksCompanion::*column, V value) {
  BooksCompanion values;
  // Wrapping the value in T marks the column as present even when T is an optional holding
  // nothing. So updateSynopsis or updateGenre without a value writes NULL, rather than leaving the
  // column alone.
  values.*column = T(std::move(value));
  return values;
}

BooksCompanion transcriptState(bool ready, std::optional<QString> path) {
  BooksCompanion values = oneColumn(&BooksCompanion::transcriptReady, ready);
  // The path is assigned in every case, so a call without one does not leave the path of an
  // earlier transcript beside the new ready flag. setTranscriptReady, by contrast, changes the
  // flag and keeps the path.
  values.transcriptPath = base(path);
  return values;
}

}  // namespace

QCoro::Task<qint64> BookDao::updatePosition(QString bookId, std::chrono::microseconds position) {
  co_return co_await updatePositionIn(db_, std::move(bookId), position);
}

QCoro::Task<qint64> BookDao::updatePositionIn(SqlExecutor& ex, QString bookId, std::chrono::microseconds position) {
  // duration_cast truncates toward zero: 1,999 microseconds are stored as 1 ms. A position below
  // one millisecond becomes 0, which getFeatured does not count as started.
  const qint64 wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(position).count();
  const BooksCompanion values = oneColumn(&BooksCompanion::lastPositionMs, wholeMs);
  co_return co_await updateBook(ex, values, bookId, true);
}

QCoro::Task<qint64> BookDao::setFinishedAtIn(SqlExecutor& ex, QString bookId, QDateTime finishedAt) {
  const BooksCompanion values = oneColumn(&BooksCompanion::finishedAt, std::optional<QDateTime>(finishedAt));
  co_return co_await updateBook(ex, values, bookId, true);
}

QCoro::Task<qint64> BookDao::markFinished(QString bookId) {
  // Nothing tests for an earlier finish, so marking a finished book again moves finished_at to now
  // and puts the book first in the finished list.
  const std::optional<QDateTime> now = QDateTime::currentDateTime();
  const BooksCompanion values = oneColumn(&BooksCompanion::finishedAt, now);
  co_return co_await updateBook(db_, values, bookId, true);
}

QCoro::Task<qint64> BookDao::reopenFinished(QString bookId) {
  // Declares no table: the save ticks of a book that is not finished change
  // nothing and so wake no watcher; a real change is reported by the write
  // itself. Not a coroutine: GCC 12 cannot keep the argument list in a frame.
  return db_.customUpdate(
      QStringLiteral("UPDATE books SET finished_at = NULL WHERE id = ? AND deleted_at IS NULL AND finished_at IS NOT NULL"),
      SqlArgs{std::move(bookId)}, TableUpdates{});
}

QCoro::Task<qint64> BookDao::setTranscriptReady(QString bookId, bool ready) {
  const BooksCompanion values = oneColumn(&BooksCompanion::transcriptReady, ready);
  co_return co_await updateBook(db_, values, bookId, true);
}

QCoro::Task<qint64> BookDao::markTranscriptReady(QString bookId, std::optional<QString> transcriptPath) {
  const BooksCompanion values = transcriptState(true, std::move(transcriptPath));
  co_return co_await updateBook(db_, values, bookId, true);
}

QCoro::Task<qint64> BookDao::markTranscriptPartial(QString bookId, std::optional<QString> transcriptPath) {
  const BooksCompanion values = transcriptState(false, std::move(transcriptPath));
  co_return co_await updateBook(db_, values, bookId, true);
}

QCoro::Task<qint64> BookDao::resetTranscript(QString bookId) {
  const BooksCompanion values = transcriptState(false, std::nullopt);
  co_return co_await updateBook(db_, values, bookId, false);
}

QCoro::Task<qint64> BookDao::setAutoTranscribePending(QString bookId) {
  // Takes no flag and writes false, after which findAutoTranscribePendingBooks no longer returns
  // the book.
  const BooksCompanion values = oneColumn(&BooksCompanion::autoTranscribePending, false);
  co_return co_await updateBook(db_, values, bookId, false);
}

QCoro::Task<qint64> BookDao::setPostImportIntent(QString bookId, QString intent) {
  requireOneOf(intent, kPostImportIntents, "intent", "Unsupported intent");
  const BooksCompanion values = oneColumn(&BooksCompanion::postImportIntent, intent);
  co_return co_await updateBook(db_, values, bookId, false);
}

QCoro::Task<qint64> BookDao::updateMetadata(QString bookId, BookMetadataUpdate given) {
  BooksCompanion values;
  // Here an absent value means "leave the column as it is", so this method cannot clear one. If no
  // field is given, the companion stays empty and the result is 0 rows.
  if (given.audioPath) values.audioPath = base(*given.audioPath);
  if (given.coverPath) values.coverPath = base(*given.coverPath);
  if (given.durationMs) values.durationMs = *given.durationMs;
  if (given.releaseYear) values.releaseYear = *given.releaseYear;
  co_return co_await updateBook(db_, values, bookId, false);
}

QCoro::Task<qint64> BookDao::updateSynopsis(QString bookId, std::optional<QString> synopsis) {
  const BooksCompanion values = oneColumn(&BooksCompanion::synopsis, std::move(synopsis));
  co_return co_await updateBook(db_, values, bookId, false);
}

QCoro::Task<qint64> BookDao::updateGenre(QString bookId, std::optional<QString> genre) {
  const BooksCompanion values = oneColumn(&BooksCompanion::genre, std::move(genre));
  co_return co_await updateBook(db_, values, bookId, false);
}

QCoro::Task<qint64> BookDao::updateEditedDetails(QString bookId, BooksCompanion given) {
  BooksCompanion values;
  // Copying column by column is the filter: anything else the caller set, such as a position or a
  // finish time, is dropped. An absent column stays absent through the copy and is not written.
  values.title = given.title;
  values.author = given.author;
  values.genre = given.genre;
  values.releaseYear = given.releaseYear;
  if (given.coverPath.present()) {
    // Three cases are kept apart: an absent cover leaves the column alone, a present but empty
    // optional clears it, and a path is cut to its file name, so "covers/a.jpg" is stored as
    // "a.jpg".
    const auto& cover = given.coverPath.value();
    values.coverPath = cover ? std::optional<QString>(base(*cover)) : std::nullopt;
  }
  values.coverTemplateId = given.coverTemplateId;
  co_return co_await updateBook(db_, values, bookId, true);
}

QCoro::Task<qint64> BookDao::setReadAlongSource(QString bookId, QString source) {
  requireOneOf(source, kReadAlongSources, "source", "Unsupported read-along source");
  const BooksCompanion values = oneColumn(&BooksCompanion::readAlongSource, source);
  co_return co_await updateBook(db_, values, bookId, false);
}

QCoro::Task<qint64> BookDao::setEbookAlignmentState(QString bookId, QString state) {
  requireOneOf(state, kAlignmentStates, "state", "Unsupported alignment state");
  BooksCompanion values = oneColumn(&BooksCompanion::ebookAlignmentState, state);
  // Every state change wipes the quality, including a change to "complete" or to the state already
  // set. Code that stores a quality must therefore do it after this call or in an update of its
  // own.
  values.ebookAlignmentQuality = std::nullopt;
  co_return co_await updateBook(db_, values, bookId, false);
}

QCoro::Task<void> BookDao::updateChapterPosition(QString bookId, qint64 chapterIndex, qint64 positionMs) {
  co_await updateChapterPositionIn(db_, std::move(bookId), chapterIndex, positionMs);
}

QCoro::Task<void> BookDao::updateChapterPositionIn(SqlExecutor& ex, QString bookId, qint64 chapterIndex,
                                                   qint64 positionMs) {
  const QString sql =
      QStringLiteral("UPDATE book_chapters SET last_position_ms = ?") + QLatin1String(kChapterOfLiveBook);
  // The order follows the placeholders: the new value in SET comes first, then the book id and
  // chapter index from kChapterOfLiveBook. Swapping the two numbers would still compile and would
  // write to the wrong chapter.
  SqlArgs args = sqlArgs(positionMs, bookId, chapterIndex);
  TableUpdates changed = chapterAndBookUpdates();
  co_await ex.customUpdate(sql, std::move(args), std::move(changed));
}

QCoro::Task<void> BookDao::markChapterCompleted(QString bookId, qint64 chapterIndex) {
  const QString sql = QStringLiteral("UPDATE book_chapters SET completed_at = ?") + QLatin1String(kChapterOfLiveBook);
  // The time is bound as whole seconds since the epoch, the unit liveBooksAddedBefore uses for
  // added_at too. Completing a chapter again overwrites the earlier time, and
  // latestChapterCompletedAt then sees the newer one.
  SqlArgs args = sqlArgs(QDateTime::currentSecsSinceEpoch(), bookId, chapterIndex);
  TableUpdates changed = chapterAndBookUpdates();
  co_await db_.customUpdate(sql, std::move(args), std::move(changed));
}

}  // namespace vn::db
