// The stored streak row and its milestones.
#include "shared/core/db/daos/streak_dao.h"

#include <algorithm>

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/milestone_dao.h"

namespace vn::db {

namespace {

// Keeps the single streak row in step with the streak that analytics computes. bumpIfNeeded queues
// each bump on the database's shared runner, because bump reads, computes and writes in separate
// steps that another bump must not interleave with. bump makes sure the row exists, compares the
// stored and computed lengths, then stores the new lengths and hands back the highest milestone
// crossed.
constexpr qint64 kRowId = 1;

Where theRow() { return {QStringLiteral("\"id\" = ?"), sqlArgs(kRowId)}; }

// The codes of the milestone lengths n with previous < n <= current, lowest first.
std::vector<QString> crossedMilestones(qint64 previous, qint64 current) {
  std::vector<QString> codes;
  for (int length : StreakDao::kMilestoneLengths) {
    // From 5 to 14 this gives streak_7 and streak_14; from 7 to 14 only streak_14. A streak that
    // shrinks or stays equal crosses none.
    if (previous < length && length <= current) codes.push_back(QStringLiteral("streak_%1").arg(length));
  }
  return codes;
}

}  // namespace

StreakDao::StreakDao(AppDatabase& db, std::shared_ptr<clock::Clock> clock) : db_(db), clock_(std::move(clock)) {}

QCoro::Task<std::optional<StreakSnapshotData>> StreakDao::getSnapshot() {
  Query query{theRow()};
  co_return co_await db_.selectFirst(db_.streakSnapshot(), std::move(query));
}

QCoro::Task<std::optional<QDateTime>> StreakDao::restDaysSince() {
  const std::optional<StreakSnapshotData> row = co_await getSnapshot();
  if (!row) co_return std::nullopt;
  co_return row->restDaysSince;
}

QCoro::Task<StreakBumpResult> StreakDao::bumpIfNeeded(std::optional<QDateTime> now) {
  // The time is fixed before the bump is queued, so one that has to wait still uses the moment it
  // was asked for.
  const QDateTime at = (now ? *now : QDateTime::fromMSecsSinceEpoch(clock_->nowMs())).toLocalTime();
  co_return co_await db_.streakBumps().run<StreakBumpResult>([this, at] { return bump(at); });
}

QCoro::Task<StreakBumpResult> StreakDao::bump(QDateTime now) {
  std::optional<StreakSnapshotData> row = co_await getSnapshot();
  if (!row) {
    StreakSnapshotCompanion::InsertOptions options;
    options.id = kRowId;
    options.restDaysSince = std::optional<QDateTime>(now);
    const StreakSnapshotCompanion first = StreakSnapshotCompanion::insert(now, options);
    // A row that appeared meanwhile is kept as it is.
    const ColumnMap keepExisting;
    co_await db_.upsert(db_.streakSnapshot(), first, keepExisting);
    // Read again because the insert may have yielded to an existing row with other lengths.
    row = co_await getSnapshot();
  }
  const qint64 previous = row ? row->currentStreak : 0;
  const qint64 previousLongest = row ? row->longestStreak : 0;

  StreakQuery query;
  query.now = now;
  AnalyticsDao analytics(db_, clock_);
  const analytics::StreakState state = co_await analytics.getStreakState(query);
  // An active day goes on even at equal length, to refresh the last active date. A broken streak,
  // say 5 stored and 0 computed while today is inactive, stays stored as 5 until a later bump gets
  // past this test.
  if (!state.activeToday && previous >= state.current) co_return StreakBumpResult{};

  std::vector<QString> crossed = crossedMilestones(previous, state.current);
  StreakBumpResult result;
  if (!crossed.empty()) {
    // The codes run lowest first, so the last is the highest. It is taken off the list and not
    // recorded as earned here: 5 to 14 returns streak_14 and records streak_7.
    result.milestoneCodes.push_back(crossed.back());
    crossed.pop_back();
  }
  StreakSnapshotCompanion update;
  update.currentStreak = qint64{state.current};
  update.longestStreak = std::max(previousLongest, qint64{state.best});
  // Left unset on an inactive day, so the update keeps the stored date.
  if (state.activeToday) update.lastActiveDate = std::optional<QDateTime>(now);
  update.updatedAt = now;

  MilestoneDao milestones(db_, clock_);
  StreakSnapshotTable& table = db_.streakSnapshot();
  // Both writes must go through tx: a call on db_ in here would wait for the statement lock that
  // this transaction holds.
  co_await db_.transaction([&crossed, &milestones, &table, &update](SqlExecutor& tx) -> QCoro::Task<void> {
    for (const QString& code : crossed) co_await milestones.earnIn(tx, code);
    Where where = theRow();
    co_await tx.update(table, update, std::move(where));
  });
  co_return result;
}

}  // namespace vn::db
