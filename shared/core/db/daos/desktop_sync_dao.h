// Reads and updates of the phone-side sync records that the desktop makes.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace vn::db {

class AppDatabase;

class DesktopSyncDao {
 public:
  explicit DesktopSyncDao(AppDatabase& db) : db_(db) {}

  // Moves last_peer_stamp_ms of that paired desktop forward to `stampMs`,
  // never back; returns the rows changed (0 when missing or already as large).
  QCoro::Task<qint64> setLastPeerStampMs(QString desktopId, qint64 stampMs);

 private:
  AppDatabase& db_;
};

}  // namespace vn::db
