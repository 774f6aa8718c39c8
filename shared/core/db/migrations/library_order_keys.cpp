// The order-key table of the library, its indexes and its triggers.
#include "shared/core/db/migrations/library_order_keys.h"

#include "shared/core/db/migrations/indexes_and_triggers.h"
#include "shared/core/db/sql_executor.h"

namespace vn::db {

namespace {

// Columns without a type keep every value exactly as the books row holds it,
// so the stored keys sort as the expressions they copy. The name keys are
// UTF-16 big-endian blobs, which compare as the app compares its strings.
const char* const kTable =
    "CREATE TABLE IF NOT EXISTS book_order_keys ("
    "book_id TEXT PRIMARY KEY NOT NULL, session_at, activity_at, activity_never, activity_order, added_at, "
    "duration_ms, progress, title_order, title_rank, title_letter, title_name, author_blank, author_rank, "
    "author_letter, author_name, author_full) WITHOUT ROWID";

// Each full index spells out one sort order, ending in book_id so that equal books still have a
// fixed order. A query must sort by the same columns and directions to read it without sorting.
// activity_never comes first and ascending, so books with activity (0) precede those without (1).
// The last index is partial: it holds just the rows whose name keys are cleared, which makes them
// quick to find.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_book_order_keys_activity ON book_order_keys(activity_never, activity_order DESC, "
    "added_at DESC, title_order, book_id)",
    "CREATE INDEX IF NOT EXISTS idx_book_order_keys_progress ON book_order_keys(progress DESC, title_order, book_id)",
    "CREATE INDEX IF NOT EXISTS idx_book_order_keys_length ON book_order_keys(duration_ms DESC, title_order, book_id)",
    "CREATE INDEX IF NOT EXISTS idx_book_order_keys_added ON book_order_keys(added_at DESC, title_order, book_id)",
    "CREATE INDEX IF NOT EXISTS idx_book_order_keys_title ON book_order_keys(title_rank, title_name, author_name, "
    "author_full, book_id)",
    "CREATE INDEX IF NOT EXISTS idx_book_order_keys_author ON book_order_keys(author_blank, author_rank, author_name, "
    "author_full, title_name, book_id)",
    "CREATE INDEX IF NOT EXISTS idx_book_order_keys_unnamed ON book_order_keys(book_id) WHERE title_letter IS NULL",
};

// `body` may hold several statements parted by "; " but must not end in one, since the closing
// semicolon is added here.
QString trigger(const char* head, const QString& body) {
  return QString::fromLatin1(head) + QStringLiteral(" BEGIN ") + body + QStringLiteral("; END");
}

}  // namespace

QString orderKeysRefresh(const QString& booksWhere) {
  using namespace order_keys;
  // The latest session wins; without one the books row decides. With added_at 500 and no session,
  // an unfinished book at position 0 gets activity NULL, never 1 and order 500; at a position
  // above 0 it gets 500, 0 and 500. A session ending at 900 makes it 900, 0 and 900.
  const QString activity = QStringLiteral("COALESCE(b.vn_session, ") + QString::fromLatin1(kActivityWithoutSessions) +
                           QLatin1Char(')');
  // The filter goes inside the subquery, where the table is still called books; the name b exists
  // only outside it.
  const QString where = booksWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + booksWhere;
  // "WHERE true" is needed: without a WHERE, SQLite's parser takes the ON of ON CONFLICT for a
  // join condition. The name columns are in neither list, so they start as NULL in a new row and
  // stay as they are in an existing one.
  return QStringLiteral(
             "INSERT INTO book_order_keys (book_id, session_at, activity_at, activity_never, activity_order, "
             "added_at, duration_ms, progress, title_order) SELECT b.id, b.vn_session, ") +
         activity + QStringLiteral(", ") + activity + QStringLiteral(" IS NULL, COALESCE(") + activity +
         QStringLiteral(", b.added_at), b.added_at, b.duration_ms, ") + QString::fromLatin1(kProgress) +
         QStringLiteral(", ") + QString::fromLatin1(kTitleKey) + QStringLiteral(" FROM (SELECT books.*, (SELECT ") +
         QString::fromLatin1(kLatestSession) +
         QStringLiteral(" FROM listening_sessions WHERE listening_sessions.book_id = books.id) AS vn_session FROM books") +
         where +
         QStringLiteral(
             ") b WHERE true ON CONFLICT (book_id) DO UPDATE SET session_at = excluded.session_at, activity_at = "
             "excluded.activity_at, activity_never = excluded.activity_never, activity_order = excluded.activity_order, "
             "added_at = excluded.added_at, duration_ms = excluded.duration_ms, progress = excluded.progress, "
             "title_order = excluded.title_order");
}

QCoro::Task<void> createLibraryOrderKeys(SqlExecutor& ex) {
  const bool hasBooks = co_await tableExists(ex, QStringLiteral("books"));
  const bool hasSessions = co_await tableExists(ex, QStringLiteral("listening_sessions"));
  // The triggers and the refresh read both tables, so nothing is made unless both are there.
  if (!hasBooks || !hasSessions) co_return;
  const QString table = QString::fromLatin1(kTable);
  co_await ex.customStatement(table);
  for (const char* index : kIndexes) co_await createIndex(ex, index);

  const QString forNew = orderKeysRefresh(QStringLiteral("books.id = NEW.id"));
  // The refresh keeps the name keys, so this statement clears them, but only if the title or
  // author really differs. Saving a listening position fires the same trigger and leaves them in
  // place.
  const QString clearNames = QStringLiteral(
      "UPDATE book_order_keys SET title_rank = NULL, title_letter = NULL, title_name = NULL, author_blank = NULL, "
      "author_rank = NULL, author_letter = NULL, author_name = NULL, author_full = NULL WHERE book_id = NEW.id AND "
      "(NEW.title IS NOT OLD.title OR NEW.author IS NOT OLD.author)");
  // When a book's id changes, the row under the old id is deleted and the refresh inserts one
  // under the new id. A session moved to another book refreshes both books, as each may have a new
  // latest time. Every refresh selects from books, so a session without a book row writes nothing.
  const QString statements[] = {
      trigger("CREATE TRIGGER IF NOT EXISTS trg_book_order_keys_on_insert AFTER INSERT ON books", forNew),
      trigger("CREATE TRIGGER IF NOT EXISTS trg_book_order_keys_on_update AFTER UPDATE OF id, title, author, "
              "duration_ms, added_at, last_position_ms, finished_at ON books",
              QStringLiteral("DELETE FROM book_order_keys WHERE book_id = OLD.id AND OLD.id IS NOT NEW.id; ") + forNew +
                  QStringLiteral("; ") + clearNames),
      trigger("CREATE TRIGGER IF NOT EXISTS trg_book_order_keys_on_delete AFTER DELETE ON books",
              QStringLiteral("DELETE FROM book_order_keys WHERE book_id = OLD.id")),
      trigger("CREATE TRIGGER IF NOT EXISTS trg_book_order_keys_on_session_insert AFTER INSERT ON listening_sessions",
              orderKeysRefresh(QStringLiteral("books.id = NEW.book_id"))),
      trigger("CREATE TRIGGER IF NOT EXISTS trg_book_order_keys_on_session_update AFTER UPDATE OF book_id, started_at, "
              "ended_at ON listening_sessions",
              orderKeysRefresh(QStringLiteral("books.id IN (NEW.book_id, OLD.book_id)"))),
      trigger("CREATE TRIGGER IF NOT EXISTS trg_book_order_keys_on_session_delete AFTER DELETE ON listening_sessions",
              orderKeysRefresh(QStringLiteral("books.id = OLD.book_id"))),
  };
  for (const QString& statement : statements) co_await ex.customStatement(statement);
  // Only books without a row are filled. A repeated call therefore neither recomputes existing
  // keys nor, given IF NOT EXISTS, replaces existing triggers; a changed key expression would need
  // its own upgrade step.
  const QString fill = orderKeysRefresh(QStringLiteral(
      "NOT EXISTS (SELECT 1 FROM book_order_keys WHERE book_order_keys.book_id = books.id)"));
  co_await ex.customStatement(fill);
}

}  // namespace vn::db
