// ChapterEditDao: the book page's chapter edits: reorder, remove and rename.
#include <QSet>

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/chapter_edit_dao.h"
#include "shared/core/db/daos/book_rows.h"

namespace vn::db {

using namespace bookrows;

namespace {

// While a renumbering runs, the chapter at position p of the list read at the
// start holds this index, below every real one, so (book_id, chapter_index)
// stays unique after each single statement.
qint64 temporaryIndex(qsizetype position) { return -1000000 - qint64(position); }

BookChaptersCompanion indexValue(qint64 index) {
  BookChaptersCompanion values;
  values.chapterIndex = index;
  return values;
}

// Gives -1 for an unknown id. renumber uses the result unchecked, so its callers validate the
// order first.
qsizetype positionOf(const std::vector<BookChapter>& chapters, const QString& chapterId) {
  for (size_t i = 0; i < chapters.size(); ++i) {
    if (chapters[i].chapterId == chapterId) return qsizetype(i);
  }
  return -1;
}

QSet<QString> idsOf(const std::vector<BookChapter>& chapters) {
  QSet<QString> ids;
  for (const BookChapter& c : chapters) ids.insert(c.chapterId);
  return ids;
}

void checkFullOrder(const std::vector<BookChapter>& chapters, const QStringList& order) {
  if (chapters.size() != size_t(order.size()))
    throw ArgumentError(QStringLiteral("Chapter order must include every chapter"));
  const QSet<QString> known = idsOf(chapters);
  const QSet<QString> named(order.begin(), order.end());
  // Equal set sizes plus containment mean the same ids. For chapters a, b, c the order a, a, b has
  // the right length but only two distinct ids, and a, b, x contains an unknown one; both throw.
  if (known.size() != named.size() || !known.contains(named)) {
    throw ArgumentError(QStringLiteral("Chapter order contains unknown or duplicate ids"));
  }
}

void checkEditOrder(const std::vector<BookChapter>& kept, const QStringList& order) {
  const QSet<QString> keptIds = idsOf(kept);
  const QSet<QString> named(order.begin(), order.end());
  // The order is compared with the kept chapters only, so naming a chapter that is being removed
  // throws, as does leaving out a kept one or naming one twice.
  if (kept.size() != size_t(order.size()) || named.size() != order.size() || !keptIds.contains(named)) {
    throw ArgumentError(QStringLiteral("Invalid chapter edit order"));
  }
}

}  // namespace

QCoro::Task<void> ChapterEditDao::renumber(SqlExecutor& ex, QString bookId, std::vector<BookChapter> kept,
                                           QStringList order) {
  // The first pass moves each chapter out of the range of real indexes, the second gives it its
  // final one. Writing final indexes directly would collide: for a, b, c reordered to c, a, b, c
  // would take 0 while a still holds it.
  for (size_t p = 0; p < kept.size(); ++p) {
    const BookChaptersCompanion values = indexValue(temporaryIndex(qsizetype(p)));
    // Rows are found by the index they had when read, so `kept` must come from the same
    // transaction, with no index changed since.
    Where where = chapterAtIndex(bookId, kept[p].chapterIndex);
    co_await ex.update(db_.bookChapters(), values, std::move(where));
  }
  for (qsizetype i = 0; i < order.size(); ++i) {
    const BookChaptersCompanion values = indexValue(i);
    // The temporary index comes from the position in `kept`, not in `order`. For c, a, b, chapter
    // c was at position 2, so the row at -1000002 gets index 0.
    Where where = chapterAtIndex(bookId, temporaryIndex(positionOf(kept, order[i])));
    co_await ex.update(db_.bookChapters(), values, std::move(where));
  }
}

QCoro::Task<void> ChapterEditDao::reorderChapters(QString bookId, QStringList order) {
  co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<void> {
    std::vector<BookChapter> chapters = co_await chaptersIn(tx, bookId);
    // Runs before any write. A book without chapters passes with an empty order, and the steps
    // below then change nothing.
    checkFullOrder(chapters, order);
    co_await renumber(tx, bookId, std::move(chapters), order);
    // Has to come after renumber, because it reads whichever chapter now has the lowest index.
    co_await syncBookAudioToFirstChapter(tx, bookId);
  });
}

QCoro::Task<std::vector<BookChapter>> ChapterEditDao::applyBookEdits(QString bookId, QStringList order,
                                                                     std::set<QString> removed) {
  co_return co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<std::vector<BookChapter>> {
    const std::vector<BookChapter> chapters = co_await chaptersIn(tx, bookId);
    std::vector<BookChapter> gone;
    std::vector<BookChapter> kept;
    for (const BookChapter& c : chapters) (removed.contains(c.chapterId) ? gone : kept).push_back(c);
    if (kept.empty()) throw StateError(QStringLiteral("An audiobook must retain one playable chapter"));
    checkEditOrder(kept, order);
    // The deletes come before the renumbering because kept chapters may take over freed indexes:
    // when chapter 0 is removed, the old chapter 1 can become 0 only once that row is gone.
    for (const BookChapter& c : gone) {
      Where where = chapterById(bookId, c.chapterId);
      co_await tx.deleteWhere(db_.bookChapters(), std::move(where));
    }
    // Computed before `kept` is moved into renumber, after which it must not be read.
    const BooksCompanion totals = chapterTotals(kept);
    co_await renumber(tx, bookId, std::move(kept), order);
    co_await updateBook(tx, totals, bookId, false);
    co_await syncBookAudioToFirstChapter(tx, bookId);
    co_return gone;
  });
}

QCoro::Task<void> ChapterEditDao::renameChapter(QString bookId, QString chapterId, QString title) {
  BookChaptersCompanion values;
  // Surrounding whitespace is dropped, so a title of spaces alone is stored as an empty string.
  values.title = title.trimmed();
  Where where = chapterById(bookId, chapterId);
  co_await db_.update(db_.bookChapters(), values, std::move(where));
}

}  // namespace vn::db
