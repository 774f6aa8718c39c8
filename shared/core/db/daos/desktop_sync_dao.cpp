// Phone-side sync record reads and updates.
#include "shared/core/db/daos/desktop_sync_dao.h"

#include <QDateTime>
#include <QStringList>

#include "shared/core/db/app_database.h"

namespace vn::db {

namespace {

// The states after which a job no longer runs.
const char* const kLiveExclusion =
    "\"book_id\" = ? AND \"state\" NOT IN ('done', 'failed', 'cancelled', 'stale')";

// Any state outside the four listed counts as live, including the "pending_match" that
// transitionJobsForBook sets.
Where liveFor(const QString& bookId) { return {QString::fromLatin1(kLiveExclusion), sqlArgs(bookId)}; }

// The strict comparison lets the stamp only grow: with 500 stored, 400 and 500 match no row, while
// 600 does.
Where desktopBelowStamp(const QString& desktopId, qint64 stampMs) {
  return {QStringLiteral("\"id\" = ? AND \"last_peer_stamp_ms\" < ?"), sqlArgs(desktopId, stampMs)};
}

Where bookJobsIn(const QString& bookId, const QSet<QString>& states) {
  QStringList marks;
  SqlArgs args = sqlArgs(bookId);
  QStringList sorted(states.begin(), states.end());
  // QSet has no fixed order, so sorting makes the same states give the same argument order each
  // time.
  sorted.sort();
  for (const QString& state : sorted) {
    // Each state adds one mark and one bound argument. The book id is already first in the
    // arguments, matching the first mark in the condition.
    marks << QStringLiteral("?");
    args.emplace_back(state);
  }
  return {QStringLiteral("\"book_id\" = ? AND \"state\" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
          std::move(args)};
}

}  // namespace

QCoro::Task<std::optional<DesktopJob>> DesktopSyncDao::liveJobForBook(QString bookId) {
  Query query;
  query.where = liveFor(bookId);
  // If a book has several live jobs, the newest is returned.
  query.orderBy = QStringLiteral("\"created_at\" DESC");
  co_return co_await db_.selectFirst(db_.desktopJobs(), std::move(query));
}

QCoro::Task<bool> DesktopSyncDao::hasLiveJobForBook(QString bookId) {
  co_return (co_await liveJobForBook(std::move(bookId))).has_value();
}

QCoro::Task<qint64> DesktopSyncDao::cancelLiveJobsForBook(QString bookId, std::optional<QString> errorCode) {
  DesktopJobsCompanion cancelled;
  cancelled.state = QStringLiteral("cancelled");
  // Written even when no code is given, which clears a code left from earlier.
  cancelled.errorCode = errorCode;
  cancelled.updatedAt = QDateTime::currentDateTime();
  co_return co_await db_.update(db_.desktopJobs(), cancelled, liveFor(bookId));
}

QCoro::Task<qint64> DesktopSyncDao::transitionJobsForBook(QString bookId, QSet<QString> states) {
  // Returns early so that no condition with an empty IN list is built.
  if (states.isEmpty()) co_return 0;
  DesktopJobsCompanion pending;
  pending.state = QStringLiteral("pending_match");
  pending.updatedAt = QDateTime::currentDateTime();
  // The caller chooses the states, so finished jobs can be brought back too: passing "failed" sets
  // failed jobs to "pending_match".
  co_return co_await db_.update(db_.desktopJobs(), pending, bookJobsIn(bookId, states));
}

QCoro::Task<qint64> DesktopSyncDao::setLastPeerStampMs(QString desktopId, qint64 stampMs) {
  PairedDesktopsCompanion stamp;
  stamp.lastPeerStampMs = stampMs;
  // The comparison is part of the UPDATE itself, so no other write can slip in between checking
  // the old stamp and storing the new one.
  co_return co_await db_.update(db_.pairedDesktops(), stamp, desktopBelowStamp(desktopId, stampMs));
}

}  // namespace vn::db
