// Every index and trigger of the library database; the table classes declare none.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include "shared/core/db/sql_executor.h"

namespace vn::db {

// Whether a table of that name exists.
QCoro::Task<bool> tableExists(SqlExecutor& ex, const QString& name);

// Runs one of the statements below unchanged; IF NOT EXISTS makes a repeat harmless.
QCoro::Task<void> createIndex(SqlExecutor& ex, const char* statement);

namespace schema_index {
inline constexpr auto kListeningSessionsStartedAt =
    "CREATE INDEX IF NOT EXISTS idx_listening_sessions_started_at ON listening_sessions(started_at)";
inline constexpr auto kBookEventsOccurredAt =
    "CREATE INDEX IF NOT EXISTS idx_book_events_occurred_at ON book_events(occurred_at)";
inline constexpr auto kBooksAudioFingerprint =
    "CREATE INDEX IF NOT EXISTS idx_books_audio_fingerprint ON books(audio_fingerprint)";
inline constexpr auto kAbsJobsQueue =
    "CREATE INDEX IF NOT EXISTS idx_abs_jobs_queue ON audiobookshelf_import_jobs(state, queue_order)";
inline constexpr auto kAbsJobsSource =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_abs_jobs_source ON audiobookshelf_import_jobs(server_id, item_id)";
}  // namespace schema_index

// idx_listening_sessions_book_id.
QCoro::Task<void> createListeningSessionsBookIdIndex(SqlExecutor& ex);
// The library's order indexes where their tables exist: books by added time
// (newest-first pages and Home's featured books), and every session's book
// and times, which the last-activity lookups read without the table.
QCoro::Task<void> createLibraryOrderIndexes(SqlExecutor& ex);
// The unique source index, then those of books and chapters where the tables exist.
QCoro::Task<void> createAudioSourceIndexes(SqlExecutor& ex);
// idx_desktop_jobs_book_state and the four triggers that mark a book's live
// desktop jobs stale when its audio fingerprint or its chapters change.
QCoro::Task<void> createDesktopSyncIndexesAndTriggers(SqlExecutor& ex);

// The text of one stale-marking trigger: head, body, condition, exempt list, "; END".
QString staleMarkingTrigger(const QString& head, const QString& condition);

}  // namespace vn::db
