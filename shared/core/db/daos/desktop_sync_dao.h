// Reads and updates of the phone-side sync records that the desktop makes:
// a book's jobs still in flight, cancelling or re-queuing them, and the
// newest peer stamp of a paired desktop.
#pragma once

#include <QSet>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "shared/core/db/tables/desktop_sync.h"

namespace vn::db {

class AppDatabase;

class DesktopSyncDao {
 public:
  explicit DesktopSyncDao(AppDatabase& db) : db_(db) {}

  // A job is live while its state is none of "done", "failed", "cancelled"
  // and "stale".
  // The book's live job created last, or none.
  QCoro::Task<std::optional<DesktopJob>> liveJobForBook(QString bookId);
  QCoro::Task<bool> hasLiveJobForBook(QString bookId);
  // Every live job of the book becomes "cancelled" with `errorCode` (NULL for
  // none), updated now; returns the rows changed.
  QCoro::Task<qint64> cancelLiveJobsForBook(QString bookId, std::optional<QString> errorCode);
  // Every job of the book in one of `states` becomes "pending_match", updated
  // now; returns the rows changed.
  QCoro::Task<qint64> transitionJobsForBook(QString bookId, QSet<QString> states);
  // Moves last_peer_stamp_ms of that paired desktop forward to `stampMs`,
  // never back; returns the rows changed (0 when missing or already as large).
  QCoro::Task<qint64> setLastPeerStampMs(QString desktopId, qint64 stampMs);

 private:
  AppDatabase& db_;
};

}  // namespace vn::db
