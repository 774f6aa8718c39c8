// AnalyticsDao: goals, the streak and the week strip, and the daily
// engagement score.
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/streak_dao.h"

namespace vn::db {

namespace {

// Streak state and week marks are built from three inputs: played time per local day, the moment
// rest days began, and a threshold in milliseconds. The database supplies them, and the functions
// in analytics do the reckoning without touching it. Goals are read here because the daily words
// goal sets the threshold when a caller gives none.
const QString kDailyWordsGoal = QStringLiteral("words_daily");

}  // namespace

QCoro::Task<std::vector<UserGoal>> AnalyticsDao::getGoals() { co_return co_await db_.select(db_.userGoals()); }

QCoro::Task<std::optional<UserGoal>> AnalyticsDao::getGoal(QString type) {
  Query query{Where{QStringLiteral("\"type\" = ?"), sqlArgs(type)}};
  co_return co_await db_.selectFirst(db_.userGoals(), std::move(query));
}

QCoro::Task<qint64> AnalyticsDao::streakThresholdFromGoal() {
  const std::optional<UserGoal> goal = co_await getGoal(kDailyWordsGoal);
  // Without a goal row none is passed on, so the fallback threshold is decided in
  // streakThresholdMs(), not here.
  co_return analytics::streakThresholdMs(goal ? std::optional<double>(goal->targetValue) : std::nullopt);
}

QCoro::Task<analytics::StreakState> AnalyticsDao::getStreakState(StreakQuery query) {
  // The goal is queried only when the caller gave no threshold.
  const qint64 threshold = query.thresholdMs ? *query.thresholdMs : co_await streakThresholdFromGoal();
  const analytics::DayTotals totals = co_await listeningMsByDay();
  // The day keys in the totals are local dates, so a moment given in another zone is converted
  // before it is compared with them.
  const QDateTime at = toLocalTime(query.now ? *query.now : now());
  StreakDao streaks(db_, clock_);
  const std::optional<QDateTime> restSince = co_await streaks.restDaysSince();
  co_return analytics::streakStateFromDayMs(totals, restSince, threshold, at, query.dayEnded);
}

QCoro::Task<std::vector<analytics::DayMark>> AnalyticsDao::getThisWeekMarks(qint64 thresholdMs) {
  // Taken once, before the first suspension, so the streak and the Monday below belong to the same
  // day even if midnight passes during the reads.
  const QDateTime at = now();
  const analytics::DayTotals totals = co_await listeningMsByDay();
  StreakDao streaks(db_, clock_);
  const std::optional<QDateTime> restSince = co_await streaks.restDaysSince();
  const analytics::StreakState state = analytics::streakStateFromDayMs(totals, restSince, thresholdMs, at);
  co_return analytics::weekMarks(totals, state, thresholdMs, mondayOf(at.date()));
}

QCoro::Task<qint64> AnalyticsDao::upsertNeuronScore(QString dayKey, NeuronScoreValues values) {
  NeuronScoresCompanion row;
  row.date = dayKey;
  row.plasticityScore = values.plasticityScore;
  row.streakComponent = values.streakComponent;
  row.wordsComponent = values.wordsComponent;
  row.completionComponent = values.completionComponent;
  row.comprehensionComponent = values.comprehensionComponent;
  row.consistencyComponent = values.consistencyComponent;
  row.engagementDepth = values.engagementDepth;
  row.listeningComponent = values.listeningComponent;
  row.readAlongComponent = values.readAlongComponent;
  row.progressComponent = values.progressComponent;
  row.rhythmComponent = values.rhythmComponent;
  row.reflectionComponent = values.reflectionComponent;
  // Fixed values rather than fields of NeuronScoreValues, so a repeated call for the same day
  // writes them again.
  row.branchCount = qint64{0};
  row.scoreVersion = qint64{2};
  co_return co_await db_.insertOnConflictUpdate(db_.neuronScores(), row);
}

}  // namespace vn::db
