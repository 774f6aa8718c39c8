// Streaks of the insights figures, from SQL runs of consecutive qualifying
// days, with the rest-day rules of the streak calculator where they apply.
#pragma once

#include "shared/features/insights/insights_context.h"

#include <vector>

namespace vn::insights {

struct StreakRun {
  LocalDate s;  // first day
  LocalDate e;  // last day, never before s
  qint64 length() const { return s.daysUntil(e) + 1; }
  bool operator==(const StreakRun&) const = default;
};

// The runs up to and including `day`, ordered by their first day.
QCoro::Task<std::vector<StreakRun>> loadStreakRuns(const InsightsContext& ctx, LocalDate day);
// The local date the streak row's rest days apply from, or none.
QCoro::Task<std::optional<LocalDate>> restDaysSinceDay(const InsightsContext& ctx);
// The plain streak live on `day`: a run that ended the day before still counts.
qint64 currentStreakAt(const std::vector<StreakRun>& runs, const LocalDate& day);
// The streak live on `day` with rest days from `restFrom` on.
qint64 liveStreakAt(const std::vector<StreakRun>& runs, const LocalDate& day, const std::optional<LocalDate>& restFrom);
qint64 bestStreakEver(const std::vector<StreakRun>& runs);

}  // namespace vn::insights
