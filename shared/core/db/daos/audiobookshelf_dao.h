// AudiobookshelfDao: the saved Audiobookshelf servers and the per-book links
// whose listening positions are kept in step with a server item.
#pragma once

#include "shared/core/db/tables/audiobookshelf.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vn::db {

class AppDatabase;

class AudiobookshelfDao {
 public:
  explicit AudiobookshelfDao(AppDatabase& db) : db_(db) {}

  QCoro::Task<std::optional<AudiobookshelfServer>> findServer(QString serverId);
  QCoro::Task<std::optional<AudiobookshelfProgressSyncData>> findLink(QString bookId);
  // Every enabled link, in the table's order.
  QCoro::Task<std::vector<AudiobookshelfProgressSyncData>> enabledLinks();
  // A position waiting to be sent: pending position and "pending", nothing
  // else; only on an enabled link. Answers the rows changed (0: no enabled
  // link).
  QCoro::Task<qint64> markPending(QString bookId, qint64 positionMs);
  QCoro::Task<qint64> setStatus(QString bookId, QString status);

  // What is left waiting once the server took a position: the pending
  // position the row keeps and its status.
  using PendingAfter = std::function<std::pair<std::optional<qint64>, QString>(std::optional<qint64> pending)>;
  // In one transaction: reads the link (none: nothing happens), then writes
  // the server's position as the new base, what `pendingAfter` leaves
  // waiting, the server's update time and the sync time.
  QCoro::Task<void> commitRemoteResult(QString bookId, qint64 remotePositionMs,
                                       std::optional<QDateTime> remoteUpdatedAt, QDateTime syncedAt,
                                       PendingAfter pendingAfter);

 private:
  AppDatabase& db_;
};

}  // namespace vn::db
