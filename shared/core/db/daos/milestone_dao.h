// MilestoneDao: earned milestones and the milestone catalogue.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "shared/core/db/tables/streaks.h"
#include "shared/core/util/clock/clock.h"

namespace vn::db {

class AppDatabase;
class SqlExecutor;

class MilestoneDao {
 public:
  explicit MilestoneDao(AppDatabase& db, std::shared_ptr<clock::Clock> clock = clock::systemClock());

  // Records the code as earned now, unless it already is: true when this call
  // recorded it. One statement, so two callers racing for one code never fail.
  QCoro::Task<bool> earnIfNotAlready(QString code);
  // The same through `executor`, an open transaction for instance.
  QCoro::Task<bool> earnIn(SqlExecutor& executor, QString code);
  QCoro::Task<std::optional<Milestone>> getMilestone(QString code);

 private:
  AppDatabase& db_;
  std::shared_ptr<clock::Clock> clock_;
};

}  // namespace vn::db
