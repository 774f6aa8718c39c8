// BookRelinkDao: a book or its chapters move to new audio files, and what no
// longer fits a different recording is reset.
#include <algorithm>
#include <array>
#include <map>

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_relink_dao.h"
#include "shared/core/db/daos/book_rows.h"

namespace vn::db {

using namespace bookrows;

namespace {

// Shared by both replace methods, so that they reject an incomplete source with the same words.
const char* const kIncompleteReplacement = "Replacement audio source identity is incomplete";

// The book's listening records, which a different recording no longer matches.
constexpr std::array kListeningRecordTables{"comprehension_checkpoints", "progress_events", "book_word_counts"};

// Books and chapters name their audio fields alike, so one template fills either. Path and source
// id are set together, which keeps a row from pairing a new file name with an old source.
template <class Companion>
Companion audioOf(const QString& fileName, const QString& sourceId) {
  Companion values;
  values.audioPath = fileName;
  values.audioSourceId = sourceId;
  return values;
}

std::set<QString> withoutIds(std::set<QString> ids, const std::set<QString>& remove) {
  for (const QString& id : remove) ids.erase(id);
  return ids;
}

}  // namespace

// Returns the source ids that were replaced. That does not mean they are unused: after relinking
// one chapter, others may still play from the same source.
QCoro::Task<std::set<QString>> BookRelinkDao::replaceReferencedAudioSource(QString bookId,
                                                                           std::optional<QString> chapterId,
                                                                           QString path, bool wholeBook,
                                                                           AudioSourceRecordsCompanion source) {
  if (!hasIdentity(source)) throw ArgumentError(QString::fromLatin1(kIncompleteReplacement));
  // `chapterId` is required only for a chapter relink; with `wholeBook` it is ignored. This check
  // is also what permits dereferencing it further down.
  if (!wholeBook && (!chapterId || chapterId->isEmpty())) {
    throw ArgumentError(QStringLiteral("Chapter relink requires a chapter id"));
  }
  co_return co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<std::set<QString>> {
    const std::optional<Book> book = co_await findByIdIn(tx, bookId);
    if (!book) throw StateError(QStringLiteral("Book not found"));
    const std::vector<BookChapter> chapters = co_await chaptersIn(tx, bookId);
    // Collected before any update overwrites the ids. For a whole book this takes in the book
    // row's own source as well as those of the chapters.
    std::set<QString> former;
    if (wholeBook) {
      if (book->audioSourceId) former.insert(*book->audioSourceId);
      for (const BookChapter& c : chapters) {
        if (c.audioSourceId) former.insert(*c.audioSourceId);
      }
    } else {
      const auto chapter = std::find_if(chapters.begin(), chapters.end(),
                                        [&](const BookChapter& c) { return c.chapterId == *chapterId; });
      if (chapter == chapters.end()) throw StateError(QStringLiteral("Chapter not found"));
      if (chapter->audioSourceId) former.insert(*chapter->audioSourceId);
    }
    const QString newId = co_await sourceIdFor(tx, source);
    const QString fileName = base(path);
    const BookChaptersCompanion chapterAudio = audioOf<BookChaptersCompanion>(fileName, newId);
    // A whole-book relink writes the same file to the book and all its chapters, so no sync is
    // needed. A chapter relink may have changed the first chapter, so the book row is synced
    // afterwards.
    if (wholeBook) {
      const BooksCompanion bookAudio = audioOf<BooksCompanion>(fileName, newId);
      co_await updateBook(tx, bookAudio, bookId, false);
      Where all = byBookId(bookId);
      co_await tx.update(db_.bookChapters(), chapterAudio, std::move(all));
    } else {
      Where one = chapterById(bookId, *chapterId);
      co_await tx.update(db_.bookChapters(), chapterAudio, std::move(one));
      co_await syncBookAudioToFirstChapter(tx, bookId);
    }
    // The new source can be one the book already used. With former ids a and b and new id b, only
    // a is returned.
    former.erase(newId);
    co_return former;
  });
}

// The batch form of a chapter relink: one invalid entry throws and rolls back the chapters
// relinked before it.
QCoro::Task<std::set<QString>> BookRelinkDao::replaceReferencedAudioSources(
    QString bookId, std::vector<ReferencedAudioSourceReplacement> replacements) {
  // Returns before the book is looked up, so an empty list succeeds even for an unknown book id.
  if (replacements.empty()) co_return std::set<QString>{};
  co_return co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<std::set<QString>> {
    const std::optional<Book> book = co_await findByIdIn(tx, bookId);
    if (!book) throw StateError(QStringLiteral("Book not found"));
    const std::vector<BookChapter> chapters = co_await chaptersIn(tx, bookId);
    // A snapshot from before the loop, so each former id is the one the chapter had before this
    // call.
    std::map<QString, BookChapter> byId;
    for (const BookChapter& c : chapters) byId.emplace(c.chapterId, c);
    std::set<QString> relinked;
    std::set<QString> former;
    // Subtracted only at the end, because a later entry may take up a source that an earlier one
    // gave away. If two chapters swap sources a and b, both sets hold a and b and the result is
    // empty.
    std::set<QString> used;
    for (const ReferencedAudioSourceReplacement& r : replacements) {
      if (!relinked.insert(r.chapterId).second) {
        throw ArgumentError(QStringLiteral("A chapter can only be relinked once"));
      }
      const auto chapter = byId.find(r.chapterId);
      if (chapter == byId.end()) throw StateError(QStringLiteral("Chapter not found"));
      if (!hasIdentity(r.source)) throw ArgumentError(QString::fromLatin1(kIncompleteReplacement));
      if (chapter->second.audioSourceId) former.insert(*chapter->second.audioSourceId);
      const QString newId = co_await sourceIdFor(tx, r.source);
      used.insert(newId);
      const BookChaptersCompanion audio = audioOf<BookChaptersCompanion>(base(r.displayName), newId);
      Where where = chapterById(bookId, r.chapterId);
      co_await tx.update(db_.bookChapters(), audio, std::move(where));
    }
    // Once after the loop is enough, since only the final first chapter matters to the book row.
    co_await syncBookAudioToFirstChapter(tx, bookId);
    co_return withoutIds(std::move(former), used);
  });
}

// Without a chapter id every chapter is reset. With one, only that chapter loses its duration and
// position, yet the book's transcript, fingerprint, notes, bookmarks and listening records are
// still cleared in full.
QCoro::Task<void> BookRelinkDao::resetAfterMismatchedRelink(QString bookId, std::optional<QString> chapterId) {
  co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<void> {
    BookChaptersCompanion cleared;
    cleared.durationMs = 0;
    cleared.lastPositionMs = 0;
    cleared.completedAt = std::nullopt;
    Where reset = chapterId ? chapterById(bookId, *chapterId) : byBookId(bookId);
    co_await tx.update(db_.bookChapters(), cleared, std::move(reset));

    // Read after the reset so that the sum leaves out the cleared lengths: chapters of 10, 20 and
    // 30 minutes with the second reset give 40, and a reset of the whole book gives 0.
    const std::vector<BookChapter> chapters = co_await chaptersIn(tx, bookId);
    BooksCompanion book;
    book.durationMs = durationSum(chapters);
    book.lastPositionMs = 0;
    book.transcriptReady = false;
    book.transcriptPath = std::nullopt;
    book.audioFingerprint = std::nullopt;
    // Set without consulting `postImportIntent`, unlike at the end of a managed import.
    book.autoTranscribePending = true;
    co_await updateBook(tx, book, bookId, false);

    // Used for two deletes, so the first call gets a copy and only the last one may move it.
    Where ofBook = byBookId(bookId);
    co_await tx.deleteWhere(db_.notes(), ofBook);
    co_await tx.deleteWhere(db_.bookmarks(), std::move(ofBook));
    for (const char* table : kListeningRecordTables) {
      // SQL cannot bind a table name as a parameter, so it is spliced in from the constant list
      // above, while the book id stays a bound argument.
      const QString sql = QStringLiteral("DELETE FROM %1 WHERE book_id = ?").arg(QLatin1String(table));
      SqlArgs args = sqlArgs(bookId);
      co_await tx.customStatement(sql, std::move(args));
    }
  });
}

}  // namespace vn::db
