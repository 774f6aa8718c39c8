// BookInspectionDao: updates from what the audio layer learns about a book's
// files: chapters found inside a container, tags, durations and fingerprints,
// and the fingerprint lookups of duplicate detection.
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_inspection_dao.h"
#include "shared/core/db/daos/book_rows.h"
#include "shared/core/util/text/trimmed.h"

namespace vn::db {

using namespace bookrows;

namespace {

// Chapters cut from one container share the display name and source id and differ in their range.
// The duration comes from that range: 60000 to 90000 ms gives 30000.
BookChaptersCompanion containerChapter(const QString& bookId, qint64 index, const InspectedAudioChapter& c,
                                       const QString& displayName, const QString& sourceId) {
  BookChaptersCompanion::InsertOptions options;
  options.audioSourceId = sourceId;
  options.startMs = c.startMs;
  options.endMs = c.endMs;
  return baseChapter(BookChaptersCompanion::insert(bookId, index, c.title, displayName, c.endMs - c.startMs, options));
}

// The chapters' total when there is one, otherwise the probed length of the file.
BooksCompanion topologyTotals(const std::vector<BookChapter>& chapters, qint64 probedDurationMs) {
  BooksCompanion values = chapterTotals(chapters);
  // With two chapters of unknown length and a probed 5400000 ms, the book gets 5400000. Any
  // positive chapter total wins over the probe, even when the two disagree.
  if (values.durationMs.value() <= 0) values.durationMs = probedDurationMs;
  return values;
}

// A missing value, an empty one and one of spaces alone all count as not filled in.
bool isBlank(const std::optional<QString>& v) { return !v || v->trimmed().isEmpty(); }

// Tags fill what the book does not have yet; a title the user changed stays.
void fillFromTags(BooksCompanion& values, const Book& book, const InspectedAudioSource& in) {
  const std::optional<QString> title = text::trimmedOrNone(in.tagTitle);
  // A title still equal to the derived one, ignoring case and outer spaces, is taken as untouched.
  // If "my book" was derived and the book is now called "Holiday reading", the tag is ignored.
  if (title && book.title.trimmed().toLower() == in.derivedTitle.trimmed().toLower()) values.title = *title;
  const std::optional<QString> author = text::trimmedOrNone(in.tagAuthor);
  if (author && isBlank(book.author)) values.author = author;
  const std::optional<QString> synopsis = text::trimmedOrNone(in.tagDescription);
  if (synopsis && isBlank(book.synopsis)) values.synopsis = synopsis;
  const std::optional<QString> genre = text::trimmedOrNone(in.tagGenre);
  if (genre && isBlank(book.genre)) values.genre = genre;
  if (!book.releaseYear && in.tagReleaseYear) values.releaseYear = in.tagReleaseYear;
  // A chosen cover template counts as a cover too, so embedded art does not displace it.
  if (!book.coverPath && !book.coverTemplateId && in.coverPath) values.coverPath = base(in.coverPath);
}

// Serves both the live and the deleted lookup, which differ only in the NULL test. The arguments
// must be added in the order of the placeholders: the fingerprint first, then the excluded id.
Query byFingerprint(const QString& fingerprint, const std::optional<QString>& excludingId, bool deleted) {
  QString sql = QStringLiteral("\"audio_fingerprint\" = ? AND \"deleted_at\" IS ") +
                (deleted ? QStringLiteral("NOT NULL") : QStringLiteral("NULL"));
  SqlArgs args = sqlArgs(fingerprint);
  if (excludingId) {
    sql += QStringLiteral(" AND \"id\" <> ?");
    args.emplace_back(*excludingId);
  }
  return {Where{sql, std::move(args)}};
}

}  // namespace

// Runs on the caller's executor so that its changes share the caller's transaction. On true the
// caller has to sync the book's audio to the new first chapter, and in either case must read the
// chapters again before computing totals.
QCoro::Task<bool> BookInspectionDao::applyContainerChapters(SqlExecutor& ex, QString bookId, qint64 probedDurationMs,
                                                            std::vector<InspectedAudioChapter> containerChapters,
                                                            QString displayName, QString sourceId, bool allowRebuild,
                                                            bool deleteBySource) {
  const std::vector<BookChapter> chapters = co_await chaptersIn(ex, bookId);
  qsizetype picked = 0;
  // Each match adds one. A chapter without a source id never matches, so it counts against a
  // rebuild.
  for (const BookChapter& c : chapters) picked += c.audioSourceId == sourceId;
  // Every chapter must come from this source: with four of five matching, a rebuild would mix the
  // container's chapters with a foreign one or delete it. `picked > 0` rules out a book without
  // chapters, where 0 would equal 0.
  const bool rebuild = allowRebuild && !containerChapters.empty() && picked > 0 && size_t(picked) == chapters.size();
  if (rebuild) {
    Where old = deleteBySource ? chaptersPlayingFrom(bookId, sourceId) : byBookId(bookId);
    // The old rows must go before the new ones arrive, or the book would hold both sets. Positions
    // and completion marks kept on the old rows go with them, as containerChapter sets neither.
    co_await ex.deleteWhere(db_.bookChapters(), std::move(old));
    Batch rows;
    for (size_t i = 0; i < containerChapters.size(); ++i) {
      rows.insert(db_.bookChapters(), containerChapter(bookId, qint64(i), containerChapters[i], displayName, sourceId));
    }
    co_await ex.batch(std::move(rows));
    co_return true;
  }
  // The probed length is that of the whole file, so it fits a chapter only when no other chapter
  // shares the file. Three chapters of a 5400000 ms file would otherwise each get the full length
  // and triple the book's total.
  if (picked == 1 && probedDurationMs > 0) {
    BookChaptersCompanion duration;
    duration.durationMs = probedDurationMs;
    Where playing = chaptersPlayingFrom(bookId, sourceId);
    co_await ex.update(db_.bookChapters(), duration, std::move(playing));
  }
  co_return false;
}

// Order matters: the chapters are settled first, then the book's audio, then the source's state,
// and last the totals and tags, which depend on the final chapters. One transaction keeps a
// half-applied inspection from showing.
QCoro::Task<void> BookInspectionDao::applyInspectedAudioSource(InspectedAudioSource in) {
  co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<void> {
    const std::optional<Book> book = co_await findByIdIn(tx, in.bookId);
    Query sourceQuery{sourceById(in.sourceId)};
    const auto source = co_await tx.selectFirst(db_.audioSourceRecords(), std::move(sourceQuery));
    // Either row may have been deleted while the file was being inspected; the result is then
    // dropped without an error.
    if (!book || !source) co_return;
    const bool rebuilt = co_await applyContainerChapters(tx, in.bookId, in.probedDurationMs, in.containerChapters,
                                                         in.displayName, in.sourceId, in.allowTopologyUpdate, false);
    if (rebuilt) co_await syncBookAudioToFirstChapter(tx, in.bookId);
    AudioSourceStateUpdate state;
    state.fingerprint = in.fingerprint;
    co_await updateSourceState(tx, in.sourceId, QStringLiteral("available"), state);
    AudioSourceRecordsCompanion inspected;
    // Set in the same transaction as the results, so a source is never flagged as inspected while
    // its chapters and tags are still unwritten.
    inspected.metadataInspected = true;
    Where where = sourceById(in.sourceId);
    co_await tx.update(db_.audioSourceRecords(), inspected, std::move(where));

    // Read after applyContainerChapters, which may have replaced the rows or changed a duration.
    const std::vector<BookChapter> chapters = co_await chaptersIn(tx, in.bookId);
    BooksCompanion values = topologyTotals(chapters, in.probedDurationMs);
    // Compares with the book as read at the start, and adds only the fields that tags may fill to
    // the totals already in `values`.
    fillFromTags(values, *book, in);
    co_await updateBook(tx, values, in.bookId, false);
  });
}

// The part of an inspection that concerns chapters and durations alone: tags, fingerprint, source
// state and the inspected flag stay as they are. A rebuild is always allowed here, where
// applyInspectedAudioSource leaves that to its input.
QCoro::Task<void> BookInspectionDao::applyPreDecodeAudioTopology(QString bookId, qint64 probedDurationMs,
                                                                 std::vector<InspectedAudioChapter> containerChapters,
                                                                 QString displayName, QString sourceId) {
  co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<void> {
    const std::optional<Book> book = co_await findByIdIn(tx, bookId);
    Query sourceQuery{sourceById(sourceId)};
    const auto source = co_await tx.selectFirst(db_.audioSourceRecords(), std::move(sourceQuery));
    if (!book || !source) co_return;
    const bool rebuilt = co_await applyContainerChapters(tx, bookId, probedDurationMs, containerChapters, displayName,
                                                         sourceId, true, true);
    if (rebuilt) co_await syncBookAudioToFirstChapter(tx, bookId);
    const std::vector<BookChapter> chapters = co_await chaptersIn(tx, bookId);
    const BooksCompanion values = topologyTotals(chapters, probedDurationMs);
    co_await updateBook(tx, values, bookId, false);
  });
}

QCoro::Task<void> BookInspectionDao::updateDiscoveredChapterDuration(QString bookId, QString chapterId,
                                                                    qint64 durationMs) {
  // A length of zero or less says nothing about the chapter and would wipe out a known duration.
  if (durationMs <= 0) co_return;
  co_await db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<void> {
    BookChaptersCompanion duration;
    duration.durationMs = durationMs;
    Where where = chapterById(bookId, chapterId);
    const qint64 changed = co_await tx.update(db_.bookChapters(), duration, std::move(where));
    // No row changed means the chapter is gone, so the book's total stays as it is.
    if (changed == 0) co_return;
    const std::vector<BookChapter> chapters = co_await chaptersIn(tx, bookId);
    BooksCompanion total;
    // Only the duration is recomputed, from the rows including the one just updated.
    total.durationMs = durationSum(chapters);
    co_await updateBook(tx, total, bookId, false);
  });
}

// An empty optional is written as well and clears the stored fingerprint.
QCoro::Task<qint64> BookInspectionDao::updateFingerprint(QString bookId, std::optional<QString> fingerprint) {
  BooksCompanion values;
  values.audioFingerprint = std::move(fingerprint);
  co_return co_await updateBook(db_, values, bookId, false);
}

// `excludingId` lets a caller that already has a book row look for others with the same audio
// without finding that row itself.
QCoro::Task<std::optional<Book>> BookInspectionDao::findLiveByFingerprint(QString fingerprint,
                                                                          std::optional<QString> excludingId) {
  Query query = byFingerprint(fingerprint, excludingId, false);
  co_return co_await db_.selectFirst(db_.books(), std::move(query));
}

// The same search among deleted books only, so no book can turn up in both lookups.
QCoro::Task<std::optional<Book>> BookInspectionDao::findDeletedByFingerprint(QString fingerprint,
                                                                             std::optional<QString> excludingId) {
  Query query = byFingerprint(fingerprint, excludingId, true);
  co_return co_await db_.selectFirst(db_.books(), std::move(query));
}

}  // namespace vn::db
