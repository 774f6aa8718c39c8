// BookImportDao: new books inserted with their chapters and audio sources, and
// the record of a managed import (the audio copied into the books folder).
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

#include "shared/core/db/daos/book_rows_dao.h"

namespace vn::db {

class BookImportDao : private BookRowsDao {
 public:
  explicit BookImportDao(AppDatabase& db) : BookRowsDao(db) {}

  QCoro::Task<void> insertReferencedBook(BooksCompanion book, std::vector<BookChaptersCompanion> chapters,
                                         std::vector<AudioSourceRecordsCompanion> sources);
  // As insertReferencedBook, the book marked as being copied into the books folder.
  QCoro::Task<void> insertImportingReferencedBook(BooksCompanion book, std::vector<BookChaptersCompanion> chapters,
                                                  std::vector<AudioSourceRecordsCompanion> sources);
  // Returns the new row's row id.
  QCoro::Task<qint64> insertBook(BooksCompanion book);
  QCoro::Task<void> insertChapters(std::vector<BookChaptersCompanion> chapters);
  QCoro::Task<std::optional<Book>> findLiveBySource(QString sourceProvider, QString sourceId);

  // Back to "importing" at the clamped percentage, the error cleared.
  QCoro::Task<qint64> updateAudioImportProgress(QString bookId, qint64 percentage);
  QCoro::Task<void> markCopiedSource(QString copyPath, QString bookId, QString sourceId);
  // Moves every chapter to its copy and marks the book ready; returns the former source ids.
  QCoro::Task<std::set<QString>> completeManagedLocalImport(QString bookId,
                                                            std::vector<OwnedAudioSourceReplacement> replacements,
                                                            std::optional<QString> audioFingerprint);
  QCoro::Task<qint64> markAudioImportFailed(QString bookId, QString message);
  QCoro::Task<std::vector<Book>> findImportingBooks();

 private:
  QCoro::Task<void> insertReferenced(BooksCompanion book, std::vector<BookChaptersCompanion> chapters,
                                     std::vector<AudioSourceRecordsCompanion> sources, bool importing);
};

}  // namespace vn::db
