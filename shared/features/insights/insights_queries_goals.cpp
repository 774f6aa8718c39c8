// The milestone board over the library database and the badge catalogue.
#include "shared/features/insights/insights_queries_goals.h"

#include "shared/features/badges/badge_catalog.h"
#include "shared/features/insights/insights_streaks.h"

#include <algorithm>
#include <set>

namespace vn::insights {

using badges::BadgeCategory;
using badges::BadgeDef;

// The guard comes before the division, so a target of 0 is not divided by. A current of 30 against
// a target of 40 gives 0.75; 50 against 40 is held at 1.0.
std::optional<double> UpcomingMilestone::fraction() const {
  if (!current || !target || *target <= 0) return std::nullopt;
  return std::clamp(*current / *target, 0.0, 1.0);
}

namespace {

// The cast goes by number, so a category put in the middle of just one enum would still compile
// and mislabel the ones after it.
MilestoneCategory categoryOf(BadgeCategory category) {
  return static_cast<MilestoneCategory>(static_cast<int>(category));
}

// Picks the running total that a badge's threshold is measured against. A result of none keeps the
// badge in the upcoming list but out of the ranked one.
std::optional<double> currentFor(const BadgeDef& def, const MilestoneTotals& totals) {
  if (!def.threshold) return std::nullopt;
  switch (def.category) {
    case BadgeCategory::streak: return totals.liveStreak;
    case BadgeCategory::books: return totals.finishedBooks;
    case BadgeCategory::words: return totals.words;
    case BadgeCategory::hours: return totals.hours;
    case BadgeCategory::focus:
      // The checkpoint count measures this one focus badge; the others have no current value.
      if (def.codeText() == QLatin1String("focus_deep_10")) return totals.checkpoints;
      return std::nullopt;
    case BadgeCategory::special: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

MilestoneBoard milestoneBoardFrom(std::vector<EarnedMilestone> earned, const MilestoneTotals& totals) {
  MilestoneBoard board;
  std::set<QString> earnedCodes;
  // The codes are copied out before the vector is moved into the board, because the filter below
  // still needs them.
  for (const EarnedMilestone& e : earned) earnedCodes.insert(e.code);
  board.earned = std::move(earned);

  for (const BadgeDef& def : badges::kBadges) {
    if (earnedCodes.count(def.codeText())) continue;
    board.upcoming.push_back(
        UpcomingMilestone{def.codeText(), categoryOf(def.category), currentFor(def, totals), def.threshold});
  }

  // One per category, the smallest target; categories keep the order in
  // which they were first kept.
  std::vector<UpcomingMilestone> kept;
  for (const UpcomingMilestone& m : board.upcoming) {
    if (!m.current || !m.target) continue;
    // Progress plays no part here: of unearned targets 50, 10 and 25 the 10 stays, even if the
    // total has passed it. On equal targets the strict comparison keeps the earlier catalogue
    // entry.
    auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.category == m.category; });
    if (same == kept.end()) {
      kept.push_back(m);
    } else if (*m.target < *same->target) {
      *same = m;
    }
  }
  // A threshold of 0 or less has no fraction; it ranks as complete, since
  // nothing is left to reach.
  auto rank = [](const UpcomingMilestone& m) { return m.fraction().value_or(1.0); };
  // Categories with equal ranks, such as two held at 1.0, stay in the order they were kept, which
  // needs the stable sort.
  std::stable_sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) { return rank(a) > rank(b); });
  board.next = std::move(kept);
  return board;
}

// Awaits the reads one after another, then hands the earned rows and the all-time totals to
// milestoneBoardFrom, which does the ranking without the database.
QCoro::Task<MilestoneBoard> computeMilestones(const InsightsContext& ctx) {
  // Every query is a named task before it is awaited: GCC 12 destroys
  // temporaries made inside a co_await expression twice.
  auto readingEarned = ctx.select(QStringLiteral("SELECT code, earned_at FROM earned_milestones ORDER BY earned_at DESC"));
  const std::vector<db::ResultRow> rows = co_await std::move(readingEarned);
  std::vector<EarnedMilestone> earned;
  for (const db::ResultRow& row : rows) {
    // A null code or date doesn't drop the row; it becomes an empty string or an invalid
    // QDateTime.
    earned.push_back(EarnedMilestone{stringOf(row, QStringLiteral("code")).value_or(QString()),
                                     dateTimeOf(row, QStringLiteral("earned_at")).value_or(QDateTime())});
  }

  MilestoneTotals totals;
  auto readingPlayed =
      ctx.selectOne(QStringLiteral("SELECT COALESCE(SUM(total_played_ms), 0) AS v FROM listening_sessions"));
  const std::optional<db::ResultRow> played = co_await std::move(readingPlayed);
  // The double divisor keeps part hours: 5,400,000 ms gives 1.5.
  totals.hours = num(played, QStringLiteral("v")).value_or(0) / 3'600'000.0;
  auto readingWords = ctx.selectOne(QStringLiteral("SELECT COALESCE(SUM(words_read), 0) AS v FROM daily_word_stats"));
  const std::optional<db::ResultRow> words = co_await std::move(readingWords);
  totals.words = num(words, QStringLiteral("v")).value_or(0);
  auto readingFinished =
      ctx.selectOne(QStringLiteral("SELECT COUNT(*) AS v FROM books WHERE finished_at IS NOT NULL"));
  const std::optional<db::ResultRow> finished = co_await std::move(readingFinished);
  totals.finishedBooks = num(finished, QStringLiteral("v")).value_or(0);
  auto readingCheckpoints = ctx.selectOne(QStringLiteral("SELECT COUNT(*) AS v FROM comprehension_checkpoints"));
  const std::optional<db::ResultRow> checkpoints = co_await std::move(readingCheckpoints);
  totals.checkpoints = num(checkpoints, QStringLiteral("v")).value_or(0);

  // Taken once, so that loading the runs and judging the live streak use the same day.
  const LocalDate today = ctx.today();
  auto loadingRuns = loadStreakRuns(ctx, today);
  const std::vector<StreakRun> runs = co_await std::move(loadingRuns);
  auto readingRest = restDaysSinceDay(ctx);
  const std::optional<LocalDate> restFrom = co_await std::move(readingRest);
  totals.liveStreak = static_cast<double>(liveStreakAt(runs, today, restFrom));

  co_return milestoneBoardFrom(std::move(earned), totals);
}

}  // namespace vn::insights
