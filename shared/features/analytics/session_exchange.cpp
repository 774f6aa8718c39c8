// Picking, converting and merging the sessions a phone exchange carries.
#include "shared/features/analytics/session_exchange.h"

#include "shared/core/db/app_database.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace vn::analytics {

namespace {

// This is 60 s longer than the recorder's pause gap of 600 000 ms, so a row whose end is this old
// is past the point where handlePlay would still resume its session.
constexpr qint64 kSendableAgeMs = 660'000;

qint64 ms(const QDateTime& t) { return t.toMSecsSinceEpoch(); }

// Reads the one value of a MAX query, which must be named "m". MAX over no matching rows still
// yields one row, holding NULL, so the integer test rather than the empty check gives none in that
// case. Stored times are whole seconds: 1 700 comes back as 1 700 000 ms.
std::optional<qint64> maxOrNone(const std::vector<db::ResultRow>& rows) {
  if (rows.empty()) return std::nullopt;
  const db::SqlValue v = rows.front().value(QStringLiteral("m"));
  if (const qint64* secs = std::get_if<qint64>(&v)) return *secs * 1000;
  return std::nullopt;
}

}  // namespace

// The arguments other than the database are taken by value because the coroutine outlives the call
// expression; `db` is a reference and must stay alive until the task ends.
QCoro::Task<SessionPage> sendableSessions(db::AppDatabase& db, std::optional<qint64> sinceMs, QString bookId,
                                          qint64 limit, qint64 nowMs, std::optional<QString> excludeId) {
  const qint64 pageSize = std::max<qint64>(limit, 0);
  // The column holds seconds, so the cutoff is converted before it is compared: at nowMs 1 000 000
  // 000 it is 999 340, and a session that ended in exactly that second is still sendable.
  const qint64 cutoffSecs = QDateTime::fromMSecsSinceEpoch(nowMs - kSendableAgeMs).toSecsSinceEpoch();
  QString where = QStringLiteral(
      "\"book_id\" = ? AND \"ended_at\" IS NOT NULL AND \"ended_at\" <= ? AND \"total_played_ms\" > 0 "
      "AND \"id\" NOT IN (SELECT session_id FROM applied_remote_sessions)");
  db::SqlArgs args = db::sqlArgs(bookId, cutoffSecs);
  if (excludeId) {
    where += QStringLiteral(" AND \"id\" <> ?");
    args.push_back(*excludeId);
  }
  // The bound is cut to whole seconds like the column and compared strictly: 5 900 ms becomes 5,
  // so a start at second 5 is left out and one at second 6 is taken.
  if (sinceMs) {
    where += QStringLiteral(" AND \"started_at\" > ?");
    args.push_back(QDateTime::fromMSecsSinceEpoch(*sinceMs).toSecsSinceEpoch());
  }
  db::Query query;
  query.where = db::Where{where, args};
  // Starts can tie within a second; the id settles the order, so the cut at the page's end falls
  // at the same row for the same data.
  query.orderBy = QStringLiteral("\"started_at\" ASC, \"id\" ASC");
  // The extra row is read to learn whether more exist and is not sent. With a limit of 50 and 51
  // rows found, `more` is true and 50 sessions go out; a limit of 0 yields an empty page that
  // still answers `more`.
  query.limit = pageSize + 1;
  auto reading = db.select(db.listeningSessions(), std::move(query));
  const std::vector<db::ListeningSession> rows = co_await std::move(reading);
  SessionPage page;
  page.more = static_cast<qint64>(rows.size()) > pageSize;
  for (qint64 i = 0; i < std::min<qint64>(pageSize, static_cast<qint64>(rows.size())); ++i) {
    page.sessions.push_back(toWire(rows[static_cast<size_t>(i)]));
  }
  co_return page;
}

sync::WireSession toWire(const db::ListeningSession& row) {
  sync::WireSession w;
  w.sessionId = row.id;
  w.startedAtMs = ms(row.startedAt);
  // A row without an end, or with one before its start, takes the start as its end: start 10 000
  // and end 8 000 give 10 000.
  w.endedAtMs = std::max(row.endedAt ? ms(*row.endedAt) : w.startedAtMs, w.startedAtMs);
  w.startPositionMs = std::max<qint64>(row.startPositionMs, 0);
  // An absent end position stays absent, so it can be told apart from a position of 0.
  if (row.endPositionMs) w.endPositionMs = std::max<qint64>(*row.endPositionMs, 0);
  w.totalPlayedMs = row.totalPlayedMs;
  w.thresholdReached = row.thresholdReached;
  w.pauseCount = std::max<qint64>(row.pauseCount, 0);
  w.seekBackCount = std::max<qint64>(row.seekBackCount, 0);
  w.readAlongMs = std::max<qint64>(row.readAlongMs, 0);
  // The finite test is what stops infinity, which would pass the comparison with 0.
  w.playbackSpeed = std::isfinite(row.playbackSpeed) && row.playbackSpeed > 0 ? row.playbackSpeed : 1.0;
  w.coverMs = std::max<qint64>(row.coverMs, 0);
  w.lyricsMs = std::max<qint64>(row.lyricsMs, 0);
  return w;
}

QCoro::Task<qint64> applyRemoteSessions(db::AppDatabase& db, qint64 nowMs, QString bookId, QString phoneId,
                                        std::vector<sync::WireSession> sessions) {
  // The database serves as its own executor here, so the merge opens its transaction directly on
  // it.
  co_return co_await applyRemoteSessions(db, db, nowMs, std::move(bookId), std::move(phoneId), std::move(sessions));
}

QCoro::Task<qint64> applyRemoteSessions(db::AppDatabase& db, db::SqlExecutor& executor, qint64 nowMs, QString bookId,
                                        QString phoneId, std::vector<sync::WireSession> sessions) {
  // Returns before a transaction is opened for nothing.
  if (sessions.empty()) co_return 0;
  // The lambda keeps this address, not a copy of the database, so the database must outlive the
  // awaited merge.
  db::AppDatabase* database = &db;
  QCoro::Task<qint64> merging = executor.transaction([database, nowMs, bookId, phoneId,
                                                sessions](db::SqlExecutor& tx) -> QCoro::Task<qint64> {
    qint64 merged = 0;
    for (const sync::WireSession& w : sessions) {
      // The lookup covers the desktop's own rows as well as merged ones, and runs inside the
      // transaction, so it also sees rows inserted earlier in this loop: a list holding the same
      // new id twice counts 1.
      QString existsSql = QStringLiteral("SELECT 1 AS one FROM listening_sessions WHERE id = ?");
      auto lookingUp = tx.customSelect(std::move(existsSql), db::sqlArgs(w.sessionId));
      const auto existing = co_await std::move(lookingUp);
      if (!existing.empty()) {
        // A session of the desktop's own has no row in this table, so the update leaves it
        // untouched. The last condition avoids rewriting a row that already names this phone,
        // which is why the phone's id is bound twice.
        QString moveSql =
            QStringLiteral("UPDATE applied_remote_sessions SET desktop_id = ? WHERE session_id = ? AND desktop_id <> ?");
        auto moving = tx.customUpdate(std::move(moveSql), db::sqlArgs(phoneId, w.sessionId, phoneId));
        co_await std::move(moving);
        continue;
      }
      db::ListeningSessionsCompanion::InsertOptions options;
      options.endedAt = std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(w.endedAtMs));
      options.startPositionMs = w.startPositionMs;
      options.endPositionMs = w.endPositionMs;
      options.totalPlayedMs = w.totalPlayedMs;
      options.thresholdReached = w.thresholdReached;
      options.pauseCount = w.pauseCount;
      options.seekBackCount = w.seekBackCount;
      options.readAlongMs = w.readAlongMs;
      options.playbackSpeed = w.playbackSpeed;
      options.coverMs = w.coverMs;
      options.lyricsMs = w.lyricsMs;
      // The book is the caller's, so the whole list is filed under that one book.
      const db::ListeningSessionsCompanion row = db::ListeningSessionsCompanion::insert(
          w.sessionId, bookId, QDateTime::fromMSecsSinceEpoch(w.startedAtMs), options);
      auto inserting = tx.insert(database->listeningSessions(), row);
      co_await std::move(inserting);
      // This row is what keeps the session out of sendableSessions and lastLocalListenMs. It
      // shares the transaction with the session's insert, so a merged session cannot be stored
      // without it and pass for local listening.
      db::AppliedRemoteSessionsCompanion applied;
      applied.sessionId = w.sessionId;
      // Despite its name, the column holds the phone's id here.
      applied.desktopId = phoneId;
      applied.appliedAt = QDateTime::fromMSecsSinceEpoch(nowMs);
      // A row for this id may remain although no listening session was found; replacing it avoids
      // a key conflict that would undo the whole merge.
      auto remembering = tx.insert(database->appliedRemoteSessions(), applied, db::InsertMode::insertOrReplace);
      co_await std::move(remembering);
      ++merged;
    }
    co_return merged;
  });
  co_return co_await std::move(merging);
}

// A session that applyRemoteSessions reassigned counts for the phone that sent it last. None when
// nothing of this book is remembered for that phone.
QCoro::Task<std::optional<qint64>> newestRemoteSessionStartMs(db::AppDatabase& db, QString bookId, QString phoneId) {
  QString sql = QStringLiteral(
      "SELECT MAX(s.started_at) AS m FROM listening_sessions s JOIN applied_remote_sessions a ON a.session_id = s.id "
      "WHERE s.book_id = ? AND a.desktop_id = ?");
  auto reading = db.customSelect(std::move(sql), db::sqlArgs(bookId, phoneId));
  const auto rows = co_await std::move(reading);
  co_return maxOrNone(rows);
}

QCoro::Task<std::optional<qint64>> lastLocalListenMs(db::AppDatabase& db, QString bookId) {
  QString sql = QStringLiteral(
      "SELECT MAX(COALESCE(ended_at, started_at)) AS m FROM listening_sessions "
      "WHERE book_id = ? AND id NOT IN (SELECT session_id FROM applied_remote_sessions)");
  auto reading = db.customSelect(std::move(sql), db::sqlArgs(bookId));
  const auto rows = co_await std::move(reading);
  co_return maxOrNone(rows);
}

// The order matters: the streak bump yields the milestone codes, and `refresh` comes last so that
// it reads the results of both. An exception in one step skips the rest and reaches the caller.
QCoro::Task<void> refreshAfterRemoteSessions(db::AppDatabase& db, std::function<QCoro::Task<void>()> refresh,
                                             qint64 nowMs) {
  db::StreakDao streaks = db.streakDao();
  auto bumping = streaks.bumpIfNeeded(QDateTime::fromMSecsSinceEpoch(nowMs));
  const db::StreakBumpResult bumped = co_await std::move(bumping);
  db::MilestoneDao milestones = db.milestoneDao();
  for (const QString& code : bumped.milestoneCodes) {
    QCoro::Task<bool> earning = milestones.earnIfNotAlready(code);
    co_await std::move(earning);
  }
  if (refresh) {
    QCoro::Task<void> refreshing = refresh();
    co_await std::move(refreshing);
  }
}

}  // namespace vn::analytics
