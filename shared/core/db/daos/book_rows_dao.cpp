// The statements the library's book DAOs share.
#include "shared/core/db/daos/book_rows_dao.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_rows.h"
#include "shared/core/db/daos/scalar_select.h"

namespace vn::db {

using namespace bookrows;

// A deleted book comes back as nullopt, just like an unknown id, so a caller such as
// appendReferencedFiles refuses both in the same way.
QCoro::Task<std::optional<Book>> BookRowsDao::findByIdIn(SqlExecutor& ex, QString id) {
  Query query{liveBookById(id)};
  co_return co_await ex.selectFirst(db_.books(), std::move(query));
}

QCoro::Task<std::vector<BookChapter>> BookRowsDao::chaptersIn(SqlExecutor& ex, QString bookId) {
  Query query = chaptersOf(bookId);
  co_return co_await ex.select(db_.bookChapters(), std::move(query));
}

QCoro::Task<qint64> BookRowsDao::maxChapterIndexIn(SqlExecutor& ex, QString bookId) {
  SqlArgs args = sqlArgs(bookId);
  // MAX over no rows is NULL, which COALESCE turns into -1, so a caller that adds 1 gets index 0
  // for the first chapter.
  QString sql = QStringLiteral("SELECT COALESCE(MAX(chapter_index), -1) AS max_idx FROM book_chapters WHERE book_id = ?");
  co_return co_await selectInteger(ex, std::move(sql), std::move(args));
}

QCoro::Task<std::optional<AudioSourceRecord>> BookRowsDao::findAudioSourceByReferenceIn(SqlExecutor& ex,
                                                                                        QString locator,
                                                                                        QString sourceKind) {
  Query query{sourceByReference(sourceKind, locator)};
  co_return co_await ex.selectFirst(db_.audioSourceRecords(), std::move(query));
}

QCoro::Task<QString> BookRowsDao::sourceIdFor(SqlExecutor& ex, AudioSourceRecordsCompanion source) {
  // The locator, kind and id are read without a check, so the caller must pass a source for which
  // hasIdentity is true.
  const std::optional<AudioSourceRecord> existing =
      co_await findAudioSourceByReferenceIn(ex, source.locator.value(), source.sourceKind.value());
  // The stored id wins over the one in the given source: if the file is stored as "a" and the
  // source says "b", the result is "a" and nothing is inserted. Callers must refer to the returned
  // id.
  if (existing) co_return existing->id;
  co_await ex.insert(db_.audioSourceRecords(), source);
  co_return source.id.value();
}

QCoro::Task<void> BookRowsDao::syncBookAudioToFirstChapter(SqlExecutor& ex, QString bookId) {
  const std::vector<BookChapter> chapters = co_await chaptersIn(ex, bookId);
  // A book without chapters keeps the audio it has.
  if (chapters.empty()) co_return;
  BooksCompanion audio;
  // The chapters are read afresh in index order, so call this after chapters have been inserted,
  // deleted or renumbered, through the same executor; earlier it would copy the old first chapter.
  audio.audioPath = base(chapters.front().audioPath);
  // Path and source id are written together so they describe the same chapter; a first chapter
  // without a source clears the book's source id.
  audio.audioSourceId = chapters.front().audioSourceId;
  co_await updateBook(ex, audio, bookId, false);
}

QCoro::Task<qint64> BookRowsDao::updateBook(SqlExecutor& ex, BooksCompanion values, QString bookId, bool liveOnly) {
  Where where = liveOnly ? liveBookById(bookId) : bookById(bookId);
  co_return co_await ex.update(db_.books(), values, std::move(where));
}

QCoro::Task<qint64> BookRowsDao::updateSourceState(SqlExecutor& ex, QString sourceId, QString accessState,
                                                   AudioSourceStateUpdate given) {
  AudioSourceRecordsCompanion values;
  values.accessState = accessState;
  // The access state is written on each call, while a field that was not given stays out of the
  // update and keeps its stored value. This method therefore cannot clear a field to null.
  if (given.fingerprint) values.fingerprint = given.fingerprint;
  if (given.refreshedLocator) values.locator = *given.refreshedLocator;
  if (given.revision) values.revision = given.revision;
  if (given.sizeBytes) values.sizeBytes = given.sizeBytes;
  Where where = sourceById(sourceId);
  co_return co_await ex.update(db_.audioSourceRecords(), values, std::move(where));
}

}  // namespace vn::db
