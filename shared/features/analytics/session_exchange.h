// The exchange of listening sessions with a paired phone: which of the
// desktop's finished sessions of a book may go to the phone, their wire form,
// merging what the phone sent exactly once, and what the exchange asks about
// times. A session merged from a phone is remembered with the phone's id in
// applied_remote_sessions; it is never sent back and is not the desktop's own
// listening. Every value reaches SQL as a bound variable.
#pragma once

#include "shared/core/db/tables/listening.h"
#include "shared/core/sync/link/progress_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vn::db {
class AppDatabase;
class SqlExecutor;
}

namespace vn::analytics {

struct SessionPage {
  bool more = false;  // sendable sessions exist beyond this page
  std::vector<sync::WireSession> sessions;
  bool operator==(const SessionPage&) const = default;
};

// A session is sendable when it ended at least 660 s before `nowMs`, has
// played time, came from no phone, is not `excludeId` and started after
// `sinceMs`; oldest first (ties by id), at most `limit` (a negative one is 0).
QCoro::Task<SessionPage> sendableSessions(db::AppDatabase& db, std::optional<qint64> sinceMs, QString bookId,
                                          qint64 limit, qint64 nowMs, std::optional<QString> excludeId);

// The wire form of a stored row, clamped to what the record accepts: the end
// no earlier than the start, counts no lower than 0, a speed that is no
// number above 0 as 1.0. The row must have an end.
sync::WireSession toWire(const db::ListeningSession& row);

// Merges the phone's sessions of one book in one transaction; a session whose
// id is already stored changes nothing but the phone remembered for it.
// Returns how many were new. An error rolls every write back.
QCoro::Task<qint64> applyRemoteSessions(db::AppDatabase& db, qint64 nowMs, QString bookId, QString phoneId,
                                        std::vector<sync::WireSession> sessions);
// The same through `executor`, which may be an open transaction of `db`
// (the merge then becomes a savepoint inside it).
QCoro::Task<qint64> applyRemoteSessions(db::AppDatabase& db, db::SqlExecutor& executor, qint64 nowMs, QString bookId,
                                        QString phoneId, std::vector<sync::WireSession> sessions);

// The latest start among the book's sessions merged from that phone.
QCoro::Task<std::optional<qint64>> newestRemoteSessionStartMs(db::AppDatabase& db, QString bookId, QString phoneId);

// When the desktop itself last listened to the book: the latest end (or the
// start of a row not yet written to an end) of its own sessions.
QCoro::Task<std::optional<qint64>> lastLocalListenMs(db::AppDatabase& db, QString bookId);

// After a merge: the stored streak catches up, the milestones it crossed are
// earned, then `refresh` runs.
QCoro::Task<void> refreshAfterRemoteSessions(db::AppDatabase& db, std::function<QCoro::Task<void>()> refresh,
                                             qint64 nowMs);

}  // namespace vn::analytics
