// Index and trigger statements.
#include "shared/core/db/migrations/indexes_and_triggers.h"

#include "shared/core/sync/desktop_job_state.h"

namespace vn::db {

// Builds the indexes and triggers of the library database by running SQL text through an
// SqlExecutor. Each function awaits its statements one after another, and where a table may be
// absent it first asks tableExists, which looks in sqlite_master, because SQLite refuses an index
// or trigger on a missing table. The desktop-job triggers share one body, put together by
// staleMarkingTrigger.
QCoro::Task<bool> tableExists(SqlExecutor& ex, const QString& name) {
  SqlArgs args = sqlArgs(QStringLiteral("table"), name);
  const auto rows = co_await ex.customSelect(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name = ?"),
                                             std::move(args));
  co_return !rows.empty();
}

QCoro::Task<void> createIndex(SqlExecutor& ex, const char* statement) {
  const QString sql = QString::fromLatin1(statement);
  co_await ex.customStatement(sql);
}

// Does not check for the table, so a caller that may lack listening_sessions must ask tableExists
// first.
QCoro::Task<void> createListeningSessionsBookIdIndex(SqlExecutor& ex) {
  co_await createIndex(ex, "CREATE INDEX IF NOT EXISTS idx_listening_sessions_book_id ON listening_sessions(book_id, started_at)");
}

QCoro::Task<void> createLibraryOrderIndexes(SqlExecutor& ex) {
  const bool hasBooks = co_await tableExists(ex, QStringLiteral("books"));
  if (hasBooks) co_await createIndex(ex, "CREATE INDEX IF NOT EXISTS idx_books_added_at ON books(added_at)");
  const bool hasSessions = co_await tableExists(ex, QStringLiteral("listening_sessions"));
  if (hasSessions) {
    co_await createIndex(
        ex, "CREATE INDEX IF NOT EXISTS idx_listening_sessions_book_times ON listening_sessions(book_id, ended_at, started_at)");
  }
}

QCoro::Task<void> createAudioSourceIndexes(SqlExecutor& ex) {
  // audio_sources itself is not checked and must exist by now. The index fails to build if two
  // stored rows share the same source_kind and locator.
  co_await createIndex(ex, "CREATE UNIQUE INDEX IF NOT EXISTS idx_audio_sources_reference ON audio_sources(source_kind, locator)");
  const bool hasBooks = co_await tableExists(ex, QStringLiteral("books"));
  if (hasBooks) {
    co_await createIndex(ex, "CREATE INDEX IF NOT EXISTS idx_books_audio_source_id ON books(audio_source_id)");
  }
  const bool hasBookChapters = co_await tableExists(ex, QStringLiteral("book_chapters"));
  if (hasBookChapters) {
    co_await createIndex(ex, "CREATE INDEX IF NOT EXISTS idx_book_chapters_audio_source_id ON book_chapters(audio_source_id)");
  }
}

// The texts are joined without added spaces, so `head` must end with "BEGIN " and `condition` must
// start with a space and end with "NOT IN ", ready for the list of exempt states. The cast is
// there because strftime gives text, while updated_at takes whole seconds.
QString staleMarkingTrigger(const QString& head, const QString& condition) {
  return head +
         QStringLiteral("UPDATE desktop_jobs SET state = 'stale', error_code = 'book_changed', "
                        "updated_at = CAST(strftime('%s','now') AS INTEGER)") +
         condition + sync::DesktopJobState::triggerExemptSqlList() + QStringLiteral("; END");
}

QCoro::Task<void> createDesktopSyncIndexesAndTriggers(SqlExecutor& ex) {
  // desktop_jobs must already exist, as it is not checked here.
  co_await createIndex(ex, "CREATE INDEX IF NOT EXISTS idx_desktop_jobs_book_state ON desktop_jobs(book_id, state)");
  const bool hasBooks = co_await tableExists(ex, QStringLiteral("books"));
  if (hasBooks) {
    // AFTER UPDATE OF fires whenever a statement sets the column, even to the same value; the WHEN
    // clause drops those cases. IS NOT also counts a change from or to NULL, which != would miss.
    const QString fingerprint = staleMarkingTrigger(
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_desktop_jobs_stale_on_fingerprint AFTER UPDATE OF "
                       "audio_fingerprint ON books WHEN NEW.audio_fingerprint IS NOT OLD.audio_fingerprint BEGIN "),
        QStringLiteral(" WHERE book_id = NEW.id AND state NOT IN "));
    co_await ex.customStatement(fingerprint);
  }
  const bool hasBookChapters = co_await tableExists(ex, QStringLiteral("book_chapters"));
  if (!hasBookChapters) co_return;
  const QString update = staleMarkingTrigger(
      QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_desktop_jobs_stale_on_chapter_update AFTER UPDATE OF chapter_id, "
                     "chapter_index, duration_ms, start_ms, end_ms ON book_chapters WHEN NEW.chapter_id IS NOT "
                     "OLD.chapter_id OR NEW.chapter_index IS NOT OLD.chapter_index OR NEW.duration_ms IS NOT "
                     "OLD.duration_ms OR NEW.start_ms IS NOT OLD.start_ms OR NEW.end_ms IS NOT OLD.end_ms BEGIN "),
      QStringLiteral(" WHERE book_id = NEW.book_id AND state NOT IN "));
  co_await ex.customStatement(update);
  // A new chapter is a change in itself, so there is no WHEN clause.
  const QString insert = staleMarkingTrigger(
      QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_desktop_jobs_stale_on_chapter_insert AFTER INSERT ON book_chapters BEGIN "),
      QStringLiteral(" WHERE book_id = NEW.book_id AND state NOT IN "));
  co_await ex.customStatement(insert);
  // A deleted row has no NEW, so the book is taken from OLD.
  const QString remove = staleMarkingTrigger(
      QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_desktop_jobs_stale_on_chapter_delete AFTER DELETE ON book_chapters BEGIN "),
      QStringLiteral(" WHERE book_id = OLD.book_id AND state NOT IN "));
  co_await ex.customStatement(remove);
}

}  // namespace vn::db
