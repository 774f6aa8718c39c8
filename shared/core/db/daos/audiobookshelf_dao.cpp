// The saved Audiobookshelf servers and book links.
#include "shared/core/db/daos/audiobookshelf_dao.h"

#include "shared/core/db/app_database.h"

namespace vn::db {

namespace {

// Keeps the saved servers and the per-book progress links, each link addressed by its book_id. A
// local position enters through markPending, which leaves it on the row with a waiting status;
// commitRemoteResult later settles that row against the position the server reported. Both write
// partial rows, so columns they do not set keep their values.
Where byBook(const QString& bookId) { return {QStringLiteral("\"book_id\" = ?"), sqlArgs(bookId)}; }

}  // namespace

QCoro::Task<std::optional<AudiobookshelfServer>> AudiobookshelfDao::findServer(QString serverId) {
  Query query{Where{QStringLiteral("\"id\" = ?"), sqlArgs(serverId)}};
  auto selecting = db_.selectFirst(db_.audiobookshelfServers(), std::move(query));
  co_return co_await std::move(selecting);
}

QCoro::Task<std::optional<AudiobookshelfProgressSyncData>> AudiobookshelfDao::findLink(QString bookId) {
  Query query{byBook(bookId)};
  auto selecting = db_.selectFirst(db_.audiobookshelfProgressSync(), std::move(query));
  co_return co_await std::move(selecting);
}

QCoro::Task<std::vector<AudiobookshelfProgressSyncData>> AudiobookshelfDao::enabledLinks() {
  Query query{Where{QStringLiteral("\"enabled\" = 1")}, QStringLiteral("rowid")};
  auto selecting = db_.select(db_.audiobookshelfProgressSync(), std::move(query));
  co_return co_await std::move(selecting);
}

QCoro::Task<qint64> AudiobookshelfDao::markPending(QString bookId, qint64 positionMs) {
  AudiobookshelfProgressSyncCompanion values;
  values.pendingPositionMs = std::optional<qint64>(positionMs);
  values.status = QStringLiteral("pending");
  // The enabled test sits in the update itself, so no separate read is needed and a disabled link
  // is left untouched, giving 0 rows.
  const Where enabledLink{QStringLiteral("\"book_id\" = ? AND \"enabled\" = 1"), sqlArgs(bookId)};
  auto updating = db_.update(db_.audiobookshelfProgressSync(), values, enabledLink);
  co_return co_await std::move(updating);
}

// Matches by book alone, so unlike markPending it also changes a disabled link, and it leaves the
// pending position as it was.
QCoro::Task<qint64> AudiobookshelfDao::setStatus(QString bookId, QString status) {
  AudiobookshelfProgressSyncCompanion values;
  values.status = status;
  auto updating = db_.update(db_.audiobookshelfProgressSync(), values, byBook(bookId));
  co_return co_await std::move(updating);
}

QCoro::Task<void> AudiobookshelfDao::commitRemoteResult(QString bookId, qint64 remotePositionMs,
                                                        std::optional<QDateTime> remoteUpdatedAt, QDateTime syncedAt,
                                                        PendingAfter pendingAfter) {
  AudiobookshelfProgressSyncTable* table = &db_.audiobookshelfProgressSync();
  // The lambda captures the parameters by reference. They stay valid because this coroutine awaits
  // the transaction before it returns.
  auto committing = db_.transaction([&](SqlExecutor& tx) -> QCoro::Task<void> {
    Query query{byBook(bookId)};
    auto selecting = tx.selectFirst(*table, std::move(query));
    const auto row = co_await std::move(selecting);
    if (!row) co_return;
    // The callback gets the pending position read inside this transaction, not one the caller saw
    // earlier, so a position marked while the server was being asked is taken into account. It
    // runs with the transaction open and should stay short.
    const auto [pending, status] = pendingAfter(row->pendingPositionMs);
    AudiobookshelfProgressSyncCompanion values;
    values.basePositionMs = remotePositionMs;
    values.pendingPositionMs = pending;
    values.status = status;
    values.remoteUpdatedAt = remoteUpdatedAt;
    values.lastSyncedAt = std::optional<QDateTime>(syncedAt.toUTC());
    auto updating = tx.update(*table, values, byBook(bookId));
    co_await std::move(updating);
  });
  co_await std::move(committing);
}

}  // namespace vn::db
