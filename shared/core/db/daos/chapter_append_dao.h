// ChapterAppendDao: files appended to a book as new chapters, chapters from an
// index on removed, and the chapters of given sources removed with the rest
// renumbered.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

#include "shared/core/db/daos/book_rows_dao.h"

namespace vn::db {

class ChapterAppendDao : private BookRowsDao {
 public:
  explicit ChapterAppendDao(AppDatabase& db) : BookRowsDao(db) {}

  QCoro::Task<ReferencedChapterAppendResult> appendReferencedFiles(QString bookId,
                                                                   std::vector<ReferencedChapterAppendInput> inputs);
  // -1 when the book has no chapters.
  QCoro::Task<qint64> maxChapterIndex(QString bookId);
  QCoro::Task<qint64> deleteChaptersFromIndex(QString bookId, qint64 chapterIndex);
  QCoro::Task<qint64> updateAfterAppend(QString bookId, QString audioPath, qint64 durationMs);
  // Deletes the chapters that play from those sources and renumbers the rest;
  // returns the sources of the deleted chapters.
  QCoro::Task<std::set<QString>> removeReferencedChapterSources(QString bookId, std::set<QString> sourceIds);
};

}  // namespace vn::db
