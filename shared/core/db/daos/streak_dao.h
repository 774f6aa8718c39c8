// StreakDao: the one stored streak row (id 1) and the streak milestones a new
// streak length crosses.
#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "shared/core/db/tables/streaks.h"
#include "shared/core/util/clock/clock.h"

namespace vn::db {

class AppDatabase;

// What a bump leaves the caller to announce: no code, or the one highest
// streak milestone crossed.
struct StreakBumpResult {
  std::vector<QString> milestoneCodes;
  bool operator==(const StreakBumpResult&) const = default;
};

class StreakDao {
 public:
  // The streak lengths that are milestones, each coded "streak_" + length.
  static constexpr int kMilestoneLengths[] = {3, 7, 14, 30, 100, 365};

  explicit StreakDao(AppDatabase& db, std::shared_ptr<clock::Clock> clock = clock::systemClock());

  QCoro::Task<std::optional<StreakSnapshotData>> getSnapshot();
  // The row's rest_days_since; none when the row or the value is missing.
  QCoro::Task<std::optional<QDateTime>> restDaysSince();

  // Brings the stored row up to the streak computed for `now` (default: the
  // clock) and reports the highest streak milestone crossed since the stored
  // length. The lower ones crossed on the way are recorded as earned, in the
  // same transaction as the row update and before it, so a failure leaves
  // both as they were and the next bump crosses them again. Bumps of one
  // database run one after another, each reading what the one before wrote.
  // Writes nothing while today is not active and the stored length is not
  // below the computed one.
  QCoro::Task<StreakBumpResult> bumpIfNeeded(std::optional<QDateTime> now = std::nullopt);

 private:
  QCoro::Task<StreakBumpResult> bump(QDateTime now);

  AppDatabase& db_;
  std::shared_ptr<clock::Clock> clock_;
};

}  // namespace vn::db
