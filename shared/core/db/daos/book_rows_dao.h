// The statements the library's book DAOs share: a live book and the chapters
// of a book read through an executor (the database or a transaction open on
// it), the book row updated, its audio following its first chapter, audio
// sources found or added by reference and their state written. The DAOs that
// share them follow the rules written at the top of book_dao.h.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <vector>

#include "shared/core/db/daos/book_dao_records.h"
#include "shared/core/db/daos/dao_errors.h"
#include "shared/core/db/tables/books.h"

namespace vn::db {

class AppDatabase;
class SqlExecutor;

class BookRowsDao {
 protected:
  explicit BookRowsDao(AppDatabase& db) : db_(db) {}

  QCoro::Task<std::optional<Book>> findByIdIn(SqlExecutor& ex, QString id);  // live only
  // Any book's chapters, live or not, by chapter_index.
  QCoro::Task<std::vector<BookChapter>> chaptersIn(SqlExecutor& ex, QString bookId);
  // -1 when the book has no chapters.
  QCoro::Task<qint64> maxChapterIndexIn(SqlExecutor& ex, QString bookId);
  QCoro::Task<std::optional<AudioSourceRecord>> findAudioSourceByReferenceIn(SqlExecutor& ex, QString locator,
                                                                             QString sourceKind);
  // The id of the stored source with the same kind and locator, or of `source` once inserted.
  QCoro::Task<QString> sourceIdFor(SqlExecutor& ex, AudioSourceRecordsCompanion source);
  QCoro::Task<void> syncBookAudioToFirstChapter(SqlExecutor& ex, QString bookId);
  QCoro::Task<qint64> updateBook(SqlExecutor& ex, BooksCompanion values, QString bookId, bool liveOnly);
  QCoro::Task<qint64> updateSourceState(SqlExecutor& ex, QString sourceId, QString accessState,
                                        AudioSourceStateUpdate given);

  AppDatabase& db_;
};

}  // namespace vn::db
