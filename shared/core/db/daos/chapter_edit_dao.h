// ChapterEditDao: the book page's chapter edits of a book, live or not; each
// runs in one transaction, and the book's audio follows its first chapter.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

#include "shared/core/db/daos/book_rows_dao.h"

namespace vn::db {

class ChapterEditDao : private BookRowsDao {
 public:
  explicit ChapterEditDao(AppDatabase& db) : BookRowsDao(db) {}

  // `order` names every chapter once; the chapters take indexes 0..n-1 in it.
  QCoro::Task<void> reorderChapters(QString bookId, QStringList order);
  // Deletes the chapters in `removed` (unknown ids ignored), numbers the kept
  // ones as `order` says and returns the removed rows in their old order.
  QCoro::Task<std::vector<BookChapter>> applyBookEdits(QString bookId, QStringList order, std::set<QString> removed);
  QCoro::Task<void> renameChapter(QString bookId, QString chapterId, QString title);

 private:
  QCoro::Task<void> renumber(SqlExecutor& ex, QString bookId, std::vector<BookChapter> kept, QStringList order);
};

}  // namespace vn::db
