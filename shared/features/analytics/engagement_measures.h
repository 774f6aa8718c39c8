// EngagementMeasures reads, for one local calendar day, everything the
// engagement model needs plus a few figures kept for display;
// EngagementEngine runs the model on them, storing today's result as the
// day's engagement row, and measures a four-week trend without storing it.
// Database errors fail the returned task and store nothing.
#pragma once

#include "shared/core/analytics/engagement_model.h"
#include "shared/core/analytics/streak_calculator.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>
#include <QDate>

#include <memory>
#include <optional>
#include <vector>

namespace vn::db {
class AppDatabase;
}

namespace vn::analytics {

// The windows count local calendar days ending with `day` (offset 0).
struct EngagementDetails {
  QDate day;
  qint64 wordsLast7Days = 0;
  qint64 weeklyWordTarget = 0;
  qint64 listenedMsLast7Days = 0;
  std::optional<double> readAlongShare;  // with read-along in 60 days and 20 minutes in 14
  qint64 listenedMsLast14Days = 0;
  bool hasReadAlong = false;
  double bookProgress = 0;
  qint64 booksListened = 0;
  qint64 booksFinished = 0;
  double rhythmCredit = 0;
  qint64 activeDays = 0;
  qint64 fullDays = 0;
  StreakState streak;
  qint64 thresholdMs = 0;
  std::optional<qint64> reflectionDays;  // absent without any reflection in 60 days
  qint64 checkInsAnswered = 0;
  qint64 quotesSaved = 0;

  EngagementInputs toInputs() const;
  bool operator==(const EngagementDetails&) const = default;
};

struct EngagementSnapshot {
  EngagementResult result;
  EngagementDetails details;
  std::optional<double> legacyScore;  // today's score of the earlier model, else yesterday's
  bool hasLegacyRows = false;
  bool operator==(const EngagementSnapshot&) const = default;
};

class EngagementMeasures {
 public:
  EngagementMeasures(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<clock::Clock> clock);
  QCoro::Task<EngagementDetails> load(QDate day, bool dayEnded = false);

 private:
  std::shared_ptr<db::AppDatabase> db_;
  std::shared_ptr<clock::Clock> clock_;
};

class EngagementEngine {
 public:
  EngagementEngine(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<clock::Clock> clock);
  QCoro::Task<EngagementSnapshot> computeAndStoreToday();
  // Days 21, 14, 7 and 0 before today, in that order.
  QCoro::Task<std::vector<EngagementResult>> weeklyTrend();

 private:
  QDate today() const;
  std::shared_ptr<db::AppDatabase> db_;
  std::shared_ptr<clock::Clock> clock_;
  EngagementMeasures measures_;
};

extern const services::Provider<std::shared_ptr<EngagementEngine>> engagementEngineProvider;
// Kept alive once read; recomputed when invalidated.
extern const services::NotifierProvider<services::FutureNotifier<EngagementSnapshot>> engagementSnapshotProvider;
// Dropped when nothing watches it.
extern const services::NotifierProvider<services::FutureNotifier<std::vector<EngagementResult>>>
    engagementTrendProvider;

// Invalidates the snapshot, then the trend.
void refreshEngagement(services::Registry& registry);

}  // namespace vn::analytics
