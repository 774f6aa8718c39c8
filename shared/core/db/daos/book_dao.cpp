// BookDao reads and watches, and the DAOs of the other concepts it hands out.
#include "shared/core/db/daos/book_dao.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/db/daos/book_inspection_dao.h"
#include "shared/core/db/daos/book_relink_dao.h"
#include "shared/core/db/daos/book_rows.h"
#include "shared/core/db/daos/chapter_append_dao.h"
#include "shared/core/db/daos/chapter_edit_dao.h"
#include "shared/core/db/daos/scalar_select.h"
#include "shared/core/db/typed/codec.h"

namespace vn::db {

using namespace bookrows;

namespace {

// Answers the library's read queries on books, chapters and notes, and owns the DAOs for the other
// concepts over the same database. Most book reads are built by liveBooks, which adds the test for
// soft deletion; reads that must see deleted books build their condition without it. One-off reads
// return tasks, while the watch methods hand the same kind of query to watchSelect.
const QString kLive = QStringLiteral("\"deleted_at\" IS NULL");
const QString kNewestAdded = QStringLiteral("\"added_at\" DESC");

// The condition is joined to the live test without parentheses, so one with a top-level OR would
// let soft-deleted books through. It also carries no arguments: a condition with a placeholder
// needs a Where of its own, as in liveBooksAddedBefore.
Query liveBooks(const QString& condition, const QString& orderBy, std::optional<qint64> limit = std::nullopt) {
  const QString where = condition.isEmpty() ? kLive : condition + QStringLiteral(" AND ") + kLive;
  return {Where{where, {}}, orderBy, limit};
}

// Shared by watchFinished and latestFinishedBook, so the latest finished book is the first one the
// watched list shows.
Query finishedBooks() {
  return liveBooks(QStringLiteral("\"finished_at\" IS NOT NULL"), QStringLiteral("\"finished_at\" DESC"));
}

}  // namespace

// Every helper DAO is built on the same database and owned here, so the references handed out by
// the accessors become invalid once this object is destroyed.
BookDao::BookDao(AppDatabase& db)
    : BookRowsDao(db),
      chapterEdits_(std::make_unique<ChapterEditDao>(db)),
      relink_(std::make_unique<BookRelinkDao>(db)),
      imports_(std::make_unique<BookImportDao>(db)),
      inspection_(std::make_unique<BookInspectionDao>(db)),
      appends_(std::make_unique<ChapterAppendDao>(db)),
      audioSources_(std::make_unique<AudioSourceDao>(db)) {}

// Defined here because the header only forward-declares the helper DAOs, and unique_ptr needs the
// complete types to delete them.
BookDao::~BookDao() = default;

ChapterEditDao& BookDao::chapterEdits() const { return *chapterEdits_; }
BookRelinkDao& BookDao::relink() const { return *relink_; }
BookImportDao& BookDao::imports() const { return *imports_; }
BookInspectionDao& BookDao::inspection() const { return *inspection_; }
ChapterAppendDao& BookDao::appends() const { return *appends_; }
AudioSourceDao& BookDao::audioSources() const { return *audioSources_; }

QCoro::Task<std::optional<Book>> BookDao::findById(QString id) { co_return co_await findByIdIn(db_, std::move(id)); }

QCoro::Task<std::optional<Book>> BookDao::findByIdIncludingDeleted(QString id) {
  Query query{bookById(id)};
  co_return co_await db_.selectFirst(db_.books(), std::move(query));
}

QCoro::Task<std::vector<BookChapter>> BookDao::chaptersFor(QString bookId) {
  co_return co_await chaptersIn(db_, std::move(bookId));
}

std::shared_ptr<WatchedQuery<std::vector<BookChapter>>> BookDao::watchChapters(QString bookId) {
  return db_.watchSelect(db_.bookChapters(), chaptersOf(bookId));
}

std::shared_ptr<WatchedQuery<std::vector<Book>>> BookDao::watchAll() {
  return db_.watchSelect(db_.books(), liveBooks({}, kNewestAdded));
}

QCoro::Task<std::vector<Book>> BookDao::listLiveBooks() {
  Query query = liveBooks({}, QStringLiteral("\"added_at\" ASC"));
  co_return co_await db_.select(db_.books(), std::move(query));
}

std::shared_ptr<WatchedQuery<std::vector<Book>>> BookDao::watchFinished() {
  return db_.watchSelect(db_.books(), finishedBooks());
}

QCoro::Task<std::optional<Book>> BookDao::latestFinishedBook() {
  Query query = finishedBooks();
  co_return co_await db_.selectFirst(db_.books(), std::move(query));
}

QCoro::Task<std::vector<Book>> BookDao::findDeletedBooks() {
  Query query{Where{QStringLiteral("\"deleted_at\" IS NOT NULL"), {}}};
  co_return co_await db_.select(db_.books(), std::move(query));
}

QCoro::Task<std::vector<Book>> BookDao::findAutoTranscribePendingBooks() {
  Query query = liveBooks(QStringLiteral("\"auto_transcribe_pending\" = 1"), {});
  co_return co_await db_.select(db_.books(), std::move(query));
}

QCoro::Task<std::vector<Book>> BookDao::liveBooksAddedBefore(QDateTime cutoff) {
  // The cutoff is bound in whole seconds and compared strictly: a cutoff of 12:00:00.900 is bound
  // as 12:00:00, so a book stored with exactly that second is not returned.
  Query query{Where{QStringLiteral("\"added_at\" < ? AND ") + kLive, sqlArgs(cutoff.toSecsSinceEpoch())}};
  co_return co_await db_.select(db_.books(), std::move(query));
}

QCoro::Task<std::vector<Book>> BookDao::findRecoverableEbookAlignments() {
  // These two states must stay spelled as in kAlignmentStates, which setEbookAlignmentState checks
  // against; a renamed state would drop out of this read without an error.
  Query query = liveBooks(QStringLiteral("\"ebook_alignment_state\" IN ('queued', 'processing')"), {});
  co_return co_await db_.select(db_.books(), std::move(query));
}

QCoro::Task<std::optional<Book>> BookDao::getFeatured() {
  Query started = liveBooks(QStringLiteral("\"last_position_ms\" > 0"), kNewestAdded);
  std::optional<Book> first = co_await db_.selectFirst(db_.books(), std::move(started));
  // A started book wins even over one added later; the second query runs just when no live book
  // has a position above 0.
  if (first) co_return first;
  Query any = liveBooks({}, kNewestAdded);
  co_return co_await db_.selectFirst(db_.books(), std::move(any));
}

QCoro::Task<std::vector<Book>> BookDao::getFeaturedList() {
  constexpr size_t kFeaturedCount = 6;
  // Each part reads no more rows than the list can show.
  Query startedQuery = liveBooks(QStringLiteral("\"last_position_ms\" > 0"), kNewestAdded, qint64(kFeaturedCount));
  std::vector<Book> books = co_await db_.select(db_.books(), std::move(startedQuery));
  // The full count is asked for again because there may be no started book at all, in which case
  // this part has to fill the list alone.
  Query unstartedQuery = liveBooks(QStringLiteral("\"last_position_ms\" = 0"), kNewestAdded, qint64(kFeaturedCount));
  std::vector<Book> unstarted = co_await db_.select(db_.books(), std::move(unstartedQuery));
  books.insert(books.end(), std::make_move_iterator(unstarted.begin()), std::make_move_iterator(unstarted.end()));
  // Cutting from the end drops unstarted books first: 4 started and 5 unstarted make 9, and the 6
  // kept are the 4 started and the 2 newest unstarted.
  if (books.size() > kFeaturedCount) books.resize(kFeaturedCount);
  co_return books;
}

QCoro::Task<std::optional<QDateTime>> BookDao::latestQuoteAt() {
  QString sql = QStringLiteral("SELECT MAX(created_at) AS latest FROM notes");
  // An aggregate without GROUP BY gives one row even for an empty table, with MAX as NULL; the
  // optional codec turns that into no value.
  const SqlValue latest = co_await selectValue(db_, std::move(sql));
  co_return Codec<std::optional<QDateTime>>::fromSql(latest);
}

QCoro::Task<std::optional<QDateTime>> BookDao::latestChapterCompletedAt() {
  // MAX skips NULLs, so chapters not yet completed do not count. There is no join to books, so
  // chapters of soft-deleted books do.
  QString sql = QStringLiteral("SELECT MAX(completed_at) AS latest FROM book_chapters");
  const SqlValue latest = co_await selectValue(db_, std::move(sql));
  co_return Codec<std::optional<QDateTime>>::fromSql(latest);
}

QCoro::Task<qint64> BookDao::totalHistoricalFinishedBooksCount() {
  // finished_at is tested without the live condition, so this total can exceed the number of books
  // watchFinished lists.
  QString sql = QStringLiteral("SELECT COUNT(*) AS total FROM books WHERE finished_at IS NOT NULL");
  co_return co_await selectInteger(db_, std::move(sql));
}

}  // namespace vn::db
