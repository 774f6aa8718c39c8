// BookImportDao's record of a managed import: a book's audio copied into the
// books folder file by file, then switched over to the copies, or marked failed.
#include <algorithm>

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/db/daos/book_rows.h"

namespace vn::db {

using namespace bookrows;

namespace {

// Dropping the source id is what turns a chapter from referenced to owned:
// completeManagedLocalImport takes any id that is left as a sign of external audio.
BookChaptersCompanion ownedChapter(const OwnedAudioSourceReplacement& r) {
  BookChaptersCompanion values;
  values.audioPath = base(r.ownedPath);
  values.audioSourceId = std::nullopt;
  values.durationMs = r.durationMs;
  return values;
}

// `chapters` must be the rows as they stand after the switch to the copies, since the book's
// totals are computed from them. From `stored` only the intent is read.
BooksCompanion readyBook(const Book& stored, const std::vector<BookChapter>& chapters,
                         const std::optional<QString>& fingerprint) {
  BooksCompanion values = chapterTotals(chapters);
  values.audioSourceId = std::nullopt;
  values.transcriptReady = false;
  values.transcriptPath = std::nullopt;
  // Insertion held this flag at false while the copy ran; now that the audio is in place, a book
  // whose intent was "auto_transcribe" becomes pending.
  values.autoTranscribePending = stored.postImportIntent == QLatin1String("auto_transcribe");
  values.audioImportState = QStringLiteral("ready");
  values.audioImportProgress = 100;
  values.audioImportError = std::nullopt;
  values.audioFingerprint = fingerprint;
  return values;
}

}  // namespace

// Sets the state without looking at the present one, so a book marked as failed returns to
// importing with its first new progress report. Calls belong before completeManagedLocalImport,
// whose "ready" they would overwrite.
QCoro::Task<qint64> BookImportDao::updateAudioImportProgress(QString bookId, qint64 percentage) {
  BooksCompanion values;
  values.audioImportState = QStringLiteral("importing");
  // A percentage of 130 is stored as 100 and one of -5 as 0.
  values.audioImportProgress = std::clamp<qint64>(percentage, 0, 100);
  values.audioImportError = std::nullopt;
  co_return co_await updateBook(db_, values, bookId, false);
}

// Only the path changes here. The source ids stay on the rows, because completeManagedLocalImport
// still has to collect them as the former sources.
QCoro::Task<void> BookImportDao::markCopiedSource(QString copyPath, QString bookId, QString sourceId) {
  const QString fileName = base(copyPath);
  if (fileName.isEmpty()) throw ArgumentError(QStringLiteral("Copied audio path is empty"));
  co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<void> {
    BookChaptersCompanion chapterPath;
    chapterPath.audioPath = fileName;
    // Several chapters can play from one file, so a single copied source may update many rows.
    Where playing = chaptersPlayingFrom(bookId, sourceId);
    co_await tx.update(db_.bookChapters(), chapterPath, std::move(playing));
    const std::optional<Book> book = co_await findByIdIn(tx, bookId);
    // The book row has an audio path of its own, which follows only when the book itself points at
    // the copied source. An empty optional never equals `sourceId`, so a book without a source
    // also stops here, with the chapter updates kept.
    if (!book || book->audioSourceId != sourceId) co_return;
    BooksCompanion bookPath;
    bookPath.audioPath = fileName;
    co_await updateBook(tx, bookPath, bookId, false);
  });
}

// The final switch to the copies, all or nothing: the chapters, the book row and the "ready" state
// change in one transaction, and any throw inside it undoes the chapters already moved.
QCoro::Task<std::set<QString>> BookImportDao::completeManagedLocalImport(
    QString bookId, std::vector<OwnedAudioSourceReplacement> replacements, std::optional<QString> audioFingerprint) {
  if (replacements.empty()) throw ArgumentError(QStringLiteral("Managed import requires copied chapters"));
  co_return co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<std::set<QString>> {
    const std::optional<Book> book = co_await findByIdIn(tx, bookId);
    if (!book) throw StateError(QStringLiteral("Book not found"));
    const std::vector<BookChapter> before = co_await chaptersIn(tx, bookId);
    // Gathered before the updates, which clear these ids. Being a set, it holds one entry for a
    // file shared by ten chapters. The records themselves are not deleted here; the ids go back to
    // the caller.
    std::set<QString> former;
    if (book->audioSourceId) former.insert(*book->audioSourceId);
    std::set<QString> chapterIds;
    for (const BookChapter& c : before) {
      chapterIds.insert(c.chapterId);
      if (c.audioSourceId) former.insert(*c.audioSourceId);
    }
    for (const OwnedAudioSourceReplacement& r : replacements) {
      // The copying takes place outside this transaction, so a chapter may have been removed or
      // rebuilt since the replacements were drawn up.
      if (!chapterIds.contains(r.chapterId)) throw StateError(QStringLiteral("Imported chapter no longer exists"));
      const BookChaptersCompanion owned = ownedChapter(r);
      Where where = chapterById(bookId, r.chapterId);
      co_await tx.update(db_.bookChapters(), owned, std::move(where));
    }
    // Has to follow the loop, so that the book row takes its audio from a chapter that already
    // points at its copy.
    co_await syncBookAudioToFirstChapter(tx, bookId);
    // `before` still holds the old ids and durations, so both the check and the totals need a
    // fresh read.
    const std::vector<BookChapter> after = co_await chaptersIn(tx, bookId);
    // This finds chapters the replacements did not cover. With three referenced chapters and two
    // replacements, the third keeps its source id and the whole import is rolled back.
    const bool external =
        std::any_of(after.begin(), after.end(), [](const BookChapter& c) { return c.audioSourceId.has_value(); });
    if (external) throw StateError(QStringLiteral("Managed import still has external audio sources"));
    const BooksCompanion ready = readyBook(*book, after, audioFingerprint);
    co_await updateBook(tx, ready, bookId, false);
    co_return former;
  });
}

// The progress is left at its last value, and the pending flag is cleared so that a book without
// its copied audio does not wait for transcription.
QCoro::Task<qint64> BookImportDao::markAudioImportFailed(QString bookId, QString message) {
  BooksCompanion values;
  values.autoTranscribePending = false;
  values.audioImportState = QStringLiteral("import_failed");
  // Trimming serves only the test for a blank message; any other message is stored with its
  // spaces.
  values.audioImportError = message.trimmed().isEmpty() ? QStringLiteral("Import failed") : message;
  co_return co_await updateBook(db_, values, bookId, false);
}

// Books whose import was started but neither completed nor marked as failed; deleted ones are left
// out.
QCoro::Task<std::vector<Book>> BookImportDao::findImportingBooks() {
  Query query{Where{QStringLiteral("\"audio_import_state\" = 'importing' AND \"deleted_at\" IS NULL"), {}}};
  co_return co_await db_.select(db_.books(), std::move(query));
}

}  // namespace vn::db
