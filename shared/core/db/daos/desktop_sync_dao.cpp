// Phone-side sync record updates.
#include "shared/core/db/daos/desktop_sync_dao.h"

#include "shared/core/db/app_database.h"

namespace vn::db {

namespace {

Where desktopBelowStamp(const QString& desktopId, qint64 stampMs) {
  return {QStringLiteral("\"id\" = ? AND \"last_peer_stamp_ms\" < ?"), {desktopId, stampMs}};
}

}  // namespace

QCoro::Task<qint64> DesktopSyncDao::setLastPeerStampMs(QString desktopId, qint64 stampMs) {
  PairedDesktopsCompanion stamp;
  stamp.lastPeerStampMs = stampMs;
  co_return co_await db_.update(db_.pairedDesktops(), stamp, desktopBelowStamp(desktopId, stampMs));
}

}  // namespace vn::db
