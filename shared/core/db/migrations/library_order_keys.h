// The library's stored order keys: one row of book_order_keys per book,
// holding what the library page sorts by (last activity, progress, length,
// added time, the title tie-break and the name keys of the A-Z sorts), with
// indexes in each sort's default direction. Triggers on books and
// listening_sessions keep every key computed in SQL current for any writer;
// the name keys need the app's folding rules, so any change to a book's
// title or author clears them (title_letter becomes NULL) and the library
// browser fills them in again before it next sorts by name.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace vn::db {

class SqlExecutor;

namespace order_keys {
// Over a books row named "b". The title as the SQL order's tie-break: trimmed,
// one leading article dropped, ASCII lower case.
inline constexpr auto kTitleKey =
    "LOWER(CASE WHEN LOWER(SUBSTR(TRIM(b.title), 1, 4)) = 'the ' THEN SUBSTR(TRIM(b.title), 5) WHEN "
    "LOWER(SUBSTR(TRIM(b.title), 1, 3)) = 'an ' THEN SUBSTR(TRIM(b.title), 4) WHEN LOWER(SUBSTR(TRIM(b.title), 1, 2)) "
    "= 'a ' THEN SUBSTR(TRIM(b.title), 3) ELSE TRIM(b.title) END)";
// The share listened, 1.0 once finished.
inline constexpr auto kProgress =
    "CASE WHEN b.finished_at IS NOT NULL THEN 1.0 WHEN b.duration_ms > 0 THEN MIN(1.0, b.last_position_ms * 1.0 / "
    "b.duration_ms) ELSE 0.0 END";
// A book's last activity when it has no listening session.
inline constexpr auto kActivityWithoutSessions =
    "CASE WHEN b.finished_at IS NOT NULL THEN b.finished_at WHEN b.last_position_ms > 0 THEN b.added_at END";
// The latest time of a book's sessions.
inline constexpr auto kLatestSession = "MAX(COALESCE(ended_at, started_at))";
}  // namespace order_keys

// The table, its indexes and triggers where books and listening_sessions
// exist, and a row for every book that has none. Repeating it is harmless.
QCoro::Task<void> createLibraryOrderKeys(SqlExecutor& ex);

// The statement that writes the SQL-computed keys of the books matching
// `booksWhere` (a condition over the table "books", or empty for all),
// inserting rows that are missing and leaving the name keys alone.
QString orderKeysRefresh(const QString& booksWhere);

}  // namespace vn::db
