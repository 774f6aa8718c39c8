// The milestone board: the milestones already earned, newest first, and for
// every badge not yet earned how far the user has come, with the one closest
// badge of each category ranked by how near it is.
#pragma once

#include "shared/features/insights/insights_context.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vn::insights {

// One per badge category, in the same order.
enum class MilestoneCategory { streak, books, words, hours, focus, special };

struct EarnedMilestone {
  QString code;
  QDateTime earnedAt;
  bool operator==(const EarnedMilestone&) const = default;
};

struct UpcomingMilestone {
  QString code;
  MilestoneCategory category = MilestoneCategory::special;
  std::optional<double> current;  // progress in the badge's unit
  std::optional<double> target;   // the badge's threshold
  // current / target clamped to 0..1; none without both or for a target not above 0.
  std::optional<double> fraction() const;
  bool operator==(const UpcomingMilestone&) const = default;
};

struct MilestoneBoard {
  std::vector<EarnedMilestone> earned;      // newest first
  std::vector<UpcomingMilestone> next;      // at most one per category, closest first
  std::vector<UpcomingMilestone> upcoming;  // every badge not earned, in catalogue order
  bool operator==(const MilestoneBoard&) const = default;
};

QCoro::Task<MilestoneBoard> computeMilestones(const InsightsContext& ctx);

// Steps 3 to 5 of the board over totals already read, for callers that have them.
struct MilestoneTotals {
  double hours = 0;
  double words = 0;
  double finishedBooks = 0;
  double checkpoints = 0;
  double liveStreak = 0;
};
MilestoneBoard milestoneBoardFrom(std::vector<EarnedMilestone> earned, const MilestoneTotals& totals);

}  // namespace vn::insights
