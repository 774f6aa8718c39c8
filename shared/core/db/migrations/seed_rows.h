// The fixed rows a new or upgraded database starts with: the 24 activity
// hours, the one streak row and the milestone catalogue.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include "shared/core/db/sql_executor.h"

namespace vn::db {

struct MilestoneSeed {
  const char* code;
  const char* title;
  const char* iconKey;
};

// The 39 milestones, in the order they are inserted.
const std::vector<MilestoneSeed>& milestoneCatalogue();

// One row per hour 0..23 with no sessions; existing hours are kept.
QCoro::Task<void> seedActivityHours(SqlExecutor& ex);
// Row 1 of streak_snapshot with 2 freezes; `withRestDays` also sets
// rest_days_since (a new file does, the upgrade that first adds the table
// leaves it for a later step). An existing row 1 is kept.
QCoro::Task<void> seedStreakRow(SqlExecutor& ex, bool withRestDays);
// Inserts each catalogue milestone whose code is not stored yet; stored ones
// keep their titles and icons.
QCoro::Task<void> seedMilestones(SqlExecutor& ex);
// Gives milestones seeded earlier the titles of the current catalogue.
QCoro::Task<void> updateMilestoneTitles(SqlExecutor& ex);

}  // namespace vn::db
