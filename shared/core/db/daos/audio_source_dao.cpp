// The audio-source rows: found by id or reference, their state written,
// detached from a book, counted and released once nothing names them.
#include "shared/core/db/daos/audio_source_dao.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_rows.h"
#include "shared/core/db/daos/scalar_select.h"

namespace vn::db {

using namespace bookrows;

// Looks up, updates, detaches and releases the rows of audio_sources, which books and
// book_chapters point to through audio_source_id. Lookups and state changes pass straight to the
// shared row helpers. Letting go of a source takes two steps: detachAudioSourcesForBook clears the
// references and returns the ids it saw, and deleteAudioSourceIfUnreferenced can then be run on
// each id. Detaching alone leaves the source rows in place.
QCoro::Task<std::optional<AudioSourceRecord>> AudioSourceDao::findAudioSource(QString sourceId) {
  Query query{sourceById(sourceId)};
  co_return co_await db_.selectFirst(db_.audioSourceRecords(), std::move(query));
}

QCoro::Task<std::optional<AudioSourceRecord>> AudioSourceDao::findAudioSourceByReference(QString locator,
                                                                                       QString sourceKind) {
  co_return co_await findAudioSourceByReferenceIn(db_, std::move(locator), std::move(sourceKind));
}

QCoro::Task<qint64> AudioSourceDao::updateAudioSourceState(QString sourceId, QString accessState,
                                                           AudioSourceStateUpdate values) {
  co_return co_await updateSourceState(db_, std::move(sourceId), std::move(accessState), std::move(values));
}

QCoro::Task<std::set<QString>> AudioSourceDao::detachAudioSourcesForBook(QString bookId) {
  co_return co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<std::set<QString>> {
    Query bookQuery{bookById(bookId)};
    const std::optional<Book> book = co_await tx.selectFirst(db_.books(), std::move(bookQuery));
    const std::vector<BookChapter> chapters = co_await chaptersIn(tx, bookId);
    std::set<QString> detached;
    // The ids must be gathered before the updates below, which erase the columns they come from.
    // The set folds repeats: a book on S1 with chapters on S1, S1 and S2 yields {S1, S2}. Rows
    // without a source add nothing.
    if (book && book->audioSourceId) detached.insert(*book->audioSourceId);
    for (const BookChapter& c : chapters) {
      if (c.audioSourceId) detached.insert(*c.audioSourceId);
    }
    BooksCompanion bookSource;
    bookSource.audioSourceId = std::nullopt;
    // The final false lets the update reach a soft-deleted book too, matching bookById, which also
    // finds such a book.
    co_await updateBook(tx, bookSource, bookId, false);
    BookChaptersCompanion chapterSource;
    chapterSource.audioSourceId = std::nullopt;
    Where all = byBookId(bookId);
    co_await tx.update(db_.bookChapters(), chapterSource, std::move(all));
    co_return detached;
  });
}

// Adds two counts over separate tables, so a book that names the source itself and has three
// chapters on it gives 1 + 3 = 4, not the number of books.
QCoro::Task<qint64> AudioSourceDao::audioSourceReferenceCount(QString sourceId) {
  SqlArgs bookArgs = sqlArgs(sourceId);
  QString bookSql = QStringLiteral("SELECT COUNT(*) AS total FROM books WHERE audio_source_id = ?");
  const qint64 books = co_await selectInteger(db_, std::move(bookSql), std::move(bookArgs));
  SqlArgs chapterArgs = sqlArgs(sourceId);
  QString chapterSql = QStringLiteral("SELECT COUNT(*) AS total FROM book_chapters WHERE audio_source_id = ?");
  const qint64 chapters = co_await selectInteger(db_, std::move(chapterSql), std::move(chapterArgs));
  co_return books + chapters;
}

QCoro::Task<void> AudioSourceDao::deleteAudioSourceIfUnreferenced(QString sourceId) {
  // The check and the delete are one statement: a relink or append that takes
  // the row up again cannot slip in between and lose its reference.
  SqlArgs args = sqlArgs(sourceId, sourceId, sourceId);
  // The id is bound once for each of the three placeholders. The books subquery does not look at
  // deleted_at, so a soft-deleted book still keeps its source row alive.
  co_await db_.customUpdate(QStringLiteral("DELETE FROM audio_sources WHERE id = ? AND NOT EXISTS (SELECT 1 FROM books "
                                           "WHERE audio_source_id = ?) AND NOT EXISTS (SELECT 1 FROM book_chapters "
                                           "WHERE audio_source_id = ?)"),
                            std::move(args));
}

}  // namespace vn::db
