// The demo insights: a private in-memory library filled with two years of
// invented listening (the same on every start for the same clock), served by
// an ordinary real repository, so the demo runs the real queries.
#pragma once

#include "shared/features/insights/insights_repository.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::insights {

enum class MockInsightsScenario { full, sparse, single, empty };
QString toString(MockInsightsScenario scenario);  // "MockInsightsScenario.full"

struct SyntheticInsightsData {
  int sessions = 0;
  int books = 0;
  int wordDays = 0;
  int days = 0;
  int eventsPerSession = 0;
  int checkpoints = 0;
  double deletedShare = 0;
  quint64 seed = 7;

  static const SyntheticInsightsData full;
  static const SyntheticInsightsData sparse;
  static const SyntheticInsightsData single;
  // None for the empty scenario.
  static std::optional<SyntheticInsightsData> of(MockInsightsScenario scenario);

  // Writes the whole history in one batch; `now` is the current local time.
  QCoro::Task<void> populate(std::shared_ptr<db::AppDatabase> db, QDateTime now) const;
};

class MockInsightsRepository final : public InsightsRepository {
 public:
  MockInsightsRepository(MockInsightsScenario scenario, InsightsConfig config);
  ~MockInsightsRepository() override;

  InsightsStream<InsightsOverview> watchOverview(TimeRange range) override;
  InsightsStream<DailySeries> watchDailySeries(TimeRange range) override;
  InsightsStream<ActivityMatrix> watchActivityMatrix(TimeRange range) override;
  InsightsStream<ListeningSplit> watchListeningSplit(TimeRange range) override;
  InsightsStream<InsightsDataSummary> watchDataSummary(TimeRange range) override;
  InsightsStream<GenreMix> watchGenreMix(TimeRange range) override;
  InsightsStream<BookBreakdown> watchBookBreakdown(TimeRange range, int limit) override;
  InsightsStream<BookProgressList> watchBookProgress() override;
  InsightsStream<BookInsights> watchBook(QString bookId) override;
  InsightsStream<MilestoneBoard> watchMilestones() override;

  // Forgets the demo database and its opening; the next watch opens it again.
  void dispose();
  // The demo database once opened (for tests).
  std::shared_ptr<db::AppDatabase> database() const;

  struct Opening;

 private:
  template <class T>
  InsightsStream<T> via(std::function<InsightsStream<T>(RealInsightsRepository&)> make);
  std::shared_ptr<Opening> open();

  MockInsightsScenario scenario_;
  InsightsConfig config_;
  std::shared_ptr<Opening> opening_;
};

}  // namespace vn::insights
