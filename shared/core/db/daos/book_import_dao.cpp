// BookImportDao's inserts of new books with their chapters and audio sources,
// and the lookup of a store book by its source.
#include <utility>

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/db/daos/book_rows.h"
#include "shared/core/ingest/ingest_exceptions.h"

namespace vn::db {

using namespace bookrows;

namespace {

// The book row as an insert writes it. An importing book waits for its copy:
// no transcription yet, whatever the caller's row says about its import.
BooksCompanion insertedBook(const BooksCompanion& book, bool importing) {
  // The caller's own import fields matter only when `importing` is false; for an importing book
  // the four assignments below replace whatever the row carried.
  BooksCompanion row = baseBook(book);
  // The wish to transcribe is not lost for an importing book: completeManagedLocalImport sets this
  // flag again from the stored `postImportIntent`.
  row.autoTranscribePending = importing ? false : autoTranscribeRequested(book);
  if (importing) {
    row.audioImportState = QStringLiteral("importing");
    row.audioImportProgress = 0;
    row.audioImportError = std::nullopt;
  }
  return row;
}

// A deleted row with the same provider and id does not match, so a store book that was deleted
// counts as absent.
Where liveBySource(const QString& sourceProvider, const QString& sourceId) {
  return {QStringLiteral("\"source_provider\" = ? AND \"source_id\" = ? AND \"deleted_at\" IS NULL"),
          {sourceProvider, sourceId}};
}

}  // namespace

QCoro::Task<void> BookImportDao::insertReferencedBook(BooksCompanion book, std::vector<BookChaptersCompanion> chapters,
                                                      std::vector<AudioSourceRecordsCompanion> sources) {
  co_await insertReferenced(std::move(book), std::move(chapters), std::move(sources), false);
}

QCoro::Task<void> BookImportDao::insertImportingReferencedBook(BooksCompanion book,
                                                               std::vector<BookChaptersCompanion> chapters,
                                                               std::vector<AudioSourceRecordsCompanion> sources) {
  co_await insertReferenced(std::move(book), std::move(chapters), std::move(sources), true);
}

// Both public inserts end here and differ only in `importing`. Sources, book and chapters are
// written in one transaction, so a failure at any step leaves none of the rows behind.
QCoro::Task<void> BookImportDao::insertReferenced(BooksCompanion book, std::vector<BookChaptersCompanion> chapters,
                                                  std::vector<AudioSourceRecordsCompanion> sources, bool importing) {
  // Checked before the transaction opens, so a call with either list empty does no database work.
  if (sources.empty() || chapters.empty()) {
    throw ArgumentError(importing ? QStringLiteral("Importing audiobook requires audio sources")
                                  : QStringLiteral("Referenced audiobook requires audio sources"));
  }
  // Capturing by reference works because this coroutine awaits the transaction, which keeps its
  // parameters alive until the lambda has finished.
  co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<void> {
    // Catches repeats inside the list itself, which the lookup below cannot see because none of
    // these sources is stored yet. The key is kind plus locator: the same locator under two kinds
    // passes, the same pair twice throws on the second.
    std::set<std::pair<QString, QString>> seen;
    for (const AudioSourceRecordsCompanion& source : sources) {
      if (!hasIdentity(source)) throw ArgumentError(QStringLiteral("Audio source identity is incomplete"));
      const QString& locator = source.locator.value();
      const bool repeated = !seen.emplace(source.sourceKind.value(), locator).second;
      if (repeated) throw ingest::DuplicateAudioReferenceException(locator);
      // Asked through `tx`, so the check and the insert that relies on it belong to the same
      // transaction.
      const auto stored = co_await findAudioSourceByReferenceIn(tx, locator, source.sourceKind.value());
      if (stored) throw ingest::DuplicateAudioReferenceException(locator);
    }
    // Reached only after the loop has accepted every source, so no row is written for a list that
    // is partly bad.
    Batch sourceRows;
    sourceRows.insertAll(db_.audioSourceRecords(), sources);
    co_await tx.batch(std::move(sourceRows));
    const BooksCompanion row = insertedBook(book, importing);
    co_await tx.insert(db_.books(), row);
    Batch chapterRows;
    for (const BookChaptersCompanion& c : chapters) chapterRows.insert(db_.bookChapters(), baseChapter(c));
    co_await tx.batch(std::move(chapterRows));
  });
}

// Writes the book row alone and does not go through insertedBook, so neither the importing state
// nor the transcription flag is worked out here.
QCoro::Task<qint64> BookImportDao::insertBook(BooksCompanion book) {
  const BooksCompanion row = baseBook(std::move(book));
  co_return co_await db_.insert(db_.books(), row);
}

// Adds the rows as given, without checking that the book exists or bringing its totals up to date.
QCoro::Task<void> BookImportDao::insertChapters(std::vector<BookChaptersCompanion> chapters) {
  Batch rows;
  for (const BookChaptersCompanion& c : chapters) rows.insert(db_.bookChapters(), baseChapter(c));
  co_await db_.batch(std::move(rows));
}

QCoro::Task<std::optional<Book>> BookImportDao::findLiveBySource(QString sourceProvider, QString sourceId) {
  Query query{liveBySource(sourceProvider, sourceId)};
  co_return co_await db_.selectFirst(db_.books(), std::move(query));
}

}  // namespace vn::db
