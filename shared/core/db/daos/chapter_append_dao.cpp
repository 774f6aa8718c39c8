// ChapterAppendDao: chapters appended to a book, and removed with the sources
// they played from.
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/chapter_append_dao.h"
#include "shared/core/db/daos/book_rows.h"
#include "shared/core/db/daos/scalar_select.h"

namespace vn::db {

using namespace bookrows;

namespace {

// The given index is included: with chapters 0 to 4, index 3 selects chapters 3 and 4.
Where chaptersFromIndex(const QString& bookId, qint64 chapterIndex) {
  return {QStringLiteral("\"book_id\" = ? AND \"chapter_index\" >= ?"), {bookId, chapterIndex}};
}

// After chapters changed: totals recomputed, the transcript no longer fits,
// and the book is put back in line for automatic transcription.
BooksCompanion changedChapterTotals(const std::vector<BookChapter>& chapters) {
  BooksCompanion values = chapterTotals(chapters);
  values.transcriptReady = false;
  // A present null clears the stored path; leaving the column absent would keep the old one.
  values.transcriptPath = std::nullopt;
  values.autoTranscribePending = true;
  return values;
}

}  // namespace

QCoro::Task<qint64> ChapterAppendDao::maxChapterIndex(QString bookId) {
  // This reads outside a transaction, so the answer may be outdated by the time it is used.
  // appendReferencedFiles reads the index again inside its own transaction.
  co_return co_await maxChapterIndexIn(db_, std::move(bookId));
}

QCoro::Task<ReferencedChapterAppendResult> ChapterAppendDao::appendReferencedFiles(
    QString bookId, std::vector<ReferencedChapterAppendInput> inputs) {
  // The lambda captures the parameters by reference. They live in this coroutine's frame, which
  // the co_await keeps alive until the transaction has finished.
  co_return co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<ReferencedChapterAppendResult> {
    const std::optional<Book> book = co_await findByIdIn(tx, bookId);
    if (!book) throw StateError(QStringLiteral("Book not found"));
    const qint64 last = co_await maxChapterIndexIn(tx, bookId);
    // A book with no chapters gives -1 and so starts at 0; one with chapters 0 to 4 continues at
    // 5.
    qint64 next = last + 1;
    ReferencedChapterAppendResult result;
    std::set<std::pair<QString, QString>> seen;
    for (const ReferencedChapterAppendInput& input : inputs) {
      const AudioSourceRecordsCompanion& source = input.source;
      if (!hasIdentity(source)) throw ArgumentError(QStringLiteral("Audio source identity is incomplete"));
      // The key is kind and locator, not id, so the same file listed twice under different ids is
      // caught. emplace reports false for a pair already met in this call, and the database is
      // then not asked.
      bool known = !seen.emplace(source.sourceKind.value(), source.locator.value()).second;
      if (!known) {
        const auto stored =
            co_await findAudioSourceByReferenceIn(tx, source.locator.value(), source.sourceKind.value());
        known = stored.has_value();
      }
      if (known) {
        // The id reported is the one the caller passed, not that of the stored row. The chapters
        // of a skipped input are not added and use up no index, so the new indexes have no gaps.
        result.skippedSourceIds.insert(source.id.value());
        continue;
      }
      co_await tx.insert(db_.audioSourceRecords(), source);
      for (BookChaptersCompanion chapter : input.chapters) {
        // Any index set by the caller is overwritten. The counter runs on across inputs: starting
        // at 5, inputs with two and one chapters get 5, 6 and 7.
        chapter.chapterIndex = next++;
        const BookChaptersCompanion row = baseChapter(std::move(chapter));
        co_await tx.insert(db_.bookChapters(), row);
        ++result.appendedChapters;
      }
    }
    // When every input was skipped the book row stays untouched and is not queued for
    // transcription again.
    if (result.appendedChapters > 0) {
      // Read again so that the totals cover the old chapters as well as the new ones.
      const std::vector<BookChapter> chapters = co_await chaptersIn(tx, bookId);
      BooksCompanion totals = chapterTotals(chapters);
      totals.autoTranscribePending = true;
      co_await updateBook(tx, totals, bookId, false);
      co_await syncBookAudioToFirstChapter(tx, bookId);
    }
    co_return result;
  });
}

QCoro::Task<qint64> ChapterAppendDao::deleteChaptersFromIndex(QString bookId, qint64 chapterIndex) {
  // Only chapter rows are deleted; the book's totals and audio are not recomputed here.
  Where where = chaptersFromIndex(bookId, chapterIndex);
  co_return co_await db_.deleteWhere(db_.bookChapters(), std::move(where));
}

QCoro::Task<qint64> ChapterAppendDao::updateAfterAppend(QString bookId, QString audioPath, qint64 durationMs) {
  BooksCompanion values;
  values.audioPath = base(audioPath);
  // The duration is stored as given, not summed from the chapters, and the chapter count is not
  // written.
  values.durationMs = durationMs;
  values.transcriptReady = false;
  values.transcriptPath = std::nullopt;
  co_return co_await updateBook(db_, values, bookId, false);
}

QCoro::Task<std::set<QString>> ChapterAppendDao::removeReferencedChapterSources(QString bookId,
                                                                               std::set<QString> sourceIds) {
  if (sourceIds.empty()) co_return std::set<QString>{};
  co_return co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<std::set<QString>> {
    const std::vector<BookChapter> chapters = co_await chaptersIn(tx, bookId);
    std::vector<BookChapter> selected;
    for (const BookChapter& c : chapters) {
      // A chapter without a source id is never selected.
      if (c.audioSourceId && sourceIds.contains(*c.audioSourceId)) selected.push_back(c);
    }
    if (selected.empty()) co_return std::set<QString>{};
    // Checked before the first delete: selecting three of three chapters throws, two of three goes
    // on.
    if (selected.size() == chapters.size()) {
      throw StateError(QStringLiteral("An audiobook must retain one playable chapter"));
    }
    std::set<QString> released;
    for (const BookChapter& c : selected) {
      // Being a set, this holds a source once even if several deleted chapters played from it. The
      // id is present because the selection above required it.
      released.insert(*c.audioSourceId);
      Where where = chapterById(bookId, c.chapterId);
      co_await tx.deleteWhere(db_.bookChapters(), std::move(where));
    }
    // In index order each chapter moves down into a place already free.
    const std::vector<BookChapter> remaining = co_await chaptersIn(tx, bookId);
    for (size_t i = 0; i < remaining.size(); ++i) {
      // With chapters 0 to 4 and 1 and 3 deleted, the rest hold 0, 2 and 4: the first is left
      // alone, 2 becomes 1 and 4 becomes 2. Going in another order could hit an index still in
      // use.
      if (remaining[i].chapterIndex == qint64(i)) continue;
      BookChaptersCompanion index;
      index.chapterIndex = qint64(i);
      Where where = chapterById(bookId, remaining[i].chapterId);
      co_await tx.update(db_.bookChapters(), index, std::move(where));
    }
    // Must follow the renumbering, since the first chapter itself may have been deleted.
    co_await syncBookAudioToFirstChapter(tx, bookId);
    // The rows in this list still carry their old indexes, which does no harm here: the totals use
    // only their durations and number.
    const BooksCompanion totals = changedChapterTotals(remaining);
    co_await updateBook(tx, totals, bookId, false);
    co_return released;
  });
}

}  // namespace vn::db
