// The insights figures as streams that follow the library database: each is
// computed at once, again 250 ms after the last write of a burst to one of the
// tables it reads, and again just after every local midnight, so "today" and
// the trailing periods move on by themselves. A failed computation is a
// stream error; the next change computes again. Dropping a stream cancels it.
#pragma once

#include "shared/core/services/async_value.h"
#include "shared/features/insights/insights_context.h"
#include "shared/features/insights/insights_queries_book.h"
#include "shared/features/insights/insights_queries_goals.h"
#include "shared/features/insights/insights_queries_period.h"

#include <QStringList>

#include <chrono>
#include <memory>

namespace vn::clock {
class Clock;
}

namespace vn::insights {

template <class T>
using InsightsStream = std::shared_ptr<services::ValueStream<T>>;

class InsightsRepository {
 public:
  virtual ~InsightsRepository() = default;
  virtual InsightsStream<InsightsOverview> watchOverview(TimeRange range) = 0;
  virtual InsightsStream<DailySeries> watchDailySeries(TimeRange range) = 0;
  virtual InsightsStream<ActivityMatrix> watchActivityMatrix(TimeRange range) = 0;
  virtual InsightsStream<ListeningSplit> watchListeningSplit(TimeRange range) = 0;
  virtual InsightsStream<InsightsDataSummary> watchDataSummary(TimeRange range) = 0;
  virtual InsightsStream<GenreMix> watchGenreMix(TimeRange range) = 0;
  virtual InsightsStream<BookBreakdown> watchBookBreakdown(TimeRange range, int limit) = 0;
  virtual InsightsStream<BookProgressList> watchBookProgress() = 0;
  virtual InsightsStream<BookInsights> watchBook(QString bookId) = 0;
  virtual InsightsStream<MilestoneBoard> watchMilestones() = 0;
};

class RealInsightsRepository final : public InsightsRepository {
 public:
  static constexpr std::chrono::milliseconds kDebounce{250};

  // `timers` runs the debounce and the midnight refresh (the system's by default).
  RealInsightsRepository(std::shared_ptr<db::AppDatabase> db, InsightsConfig config,
                         std::shared_ptr<clock::Clock> timers = {});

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

  // Until 2 s after the next local midnight, never less than 30 s.
  std::chrono::milliseconds untilNextLocalDay() const;
  const InsightsContext& context() const { return *ctx_; }

 private:
  template <class T, class Compute>
  InsightsStream<T> watch(QStringList tables, Compute compute);

  std::shared_ptr<db::AppDatabase> db_;
  std::shared_ptr<const InsightsContext> ctx_;
  std::shared_ptr<clock::Clock> timers_;
};

}  // namespace vn::insights
