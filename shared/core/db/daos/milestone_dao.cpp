// Earned milestones and the catalogue.
#include "shared/core/db/daos/milestone_dao.h"

#include "shared/core/db/app_database.h"

namespace vn::db {

// Records earned milestone codes and looks up catalogue rows. earnIfNotAlready passes the database
// itself to earnIn, which does the one insert; a caller with an open transaction passes that
// instead, so the code commits or rolls back with its other writes.
MilestoneDao::MilestoneDao(AppDatabase& db, std::shared_ptr<clock::Clock> clock) : db_(db), clock_(std::move(clock)) {}

QCoro::Task<bool> MilestoneDao::earnIfNotAlready(QString code) { co_return co_await earnIn(db_, std::move(code)); }

QCoro::Task<bool> MilestoneDao::earnIn(SqlExecutor& executor, QString code) {
  EarnedMilestonesCompanion earned;
  earned.code = code;
  earned.earnedAt = QDateTime::fromMSecsSinceEpoch(clock_->nowMs());
  EarnedMilestonesTable& table = db_.earnedMilestones();
  // INSERT ... ON CONFLICT(code) DO NOTHING: changes nothing when already earned.
  Statement insert = upsertStatement(table, table.checkedColumns(earned, true), ColumnMap{});
  const StatementResult result = co_await executor.execute(std::move(insert));
  // The first call for a code changes one row and gives true; a repeat changes 0, gives false and
  // leaves the first earned time standing.
  co_return result.changes > 0;
}

QCoro::Task<std::optional<Milestone>> MilestoneDao::getMilestone(QString code) {
  Query query{Where{QStringLiteral("\"code\" = ?"), sqlArgs(code)}};
  co_return co_await db_.selectFirst(db_.milestones(), std::move(query));
}

}  // namespace vn::db
