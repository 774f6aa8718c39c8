// The insights repository cell and the stream cells over it.
#include "desktop/data/insights/insights_providers.h"

#include "desktop/data/repositories/app_providers.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/database_provider.h"

#include <QLocale>

namespace vn::insights {

using services::Lifetime;
using services::Ref;
using services::StreamNotifier;

InsightsConfig insightsConfig(Ref& ref) {
  InsightsConfig config;
  config.timeZone = SystemTimeZone::instance();
  config.weekStart = WeekStart::forLocale(QLocale::system());
  config.clock = ref.watch(repositories::clockProvider);
  return config;
}

std::shared_ptr<InsightsRepository> realInsightsRepository(Ref& ref) {
  return std::make_shared<RealInsightsRepository>(ref.watch(db::databaseProvider), insightsConfig(ref));
}

const services::Provider<std::shared_ptr<InsightsRepository>> insightsRepositoryProvider{
    "insightsRepositoryProvider", [](Ref& ref) -> std::shared_ptr<InsightsRepository> {
      auto empty = std::make_shared<db::AppDatabase>(std::make_unique<db::InlineConnection>(QStringLiteral(":memory:")));
      return std::make_shared<RealInsightsRepository>(std::move(empty), insightsConfig(ref));
    }};

namespace {

template <class T, class Watch>
InsightsStreamFamily<T> streamFamily(const char* name, Watch watch) {
  return InsightsStreamFamily<T>(
      name,
      [watch](Ref& ref, const TimeRange& range) {
        return std::make_shared<StreamNotifier<T>>(watch(*ref.watch(insightsRepositoryProvider), range));
      },
      Lifetime::autoDispose);
}

}  // namespace

const InsightsStreamFamily<InsightsOverview> insightsOverviewProvider = streamFamily<InsightsOverview>(
    "insightsOverviewProvider", [](InsightsRepository& r, const TimeRange& range) { return r.watchOverview(range); });
const InsightsStreamFamily<DailySeries> insightsDailySeriesProvider = streamFamily<DailySeries>(
    "insightsDailySeriesProvider",
    [](InsightsRepository& r, const TimeRange& range) { return r.watchDailySeries(range); });
const InsightsStreamFamily<ActivityMatrix> insightsActivityMatrixProvider = streamFamily<ActivityMatrix>(
    "insightsActivityMatrixProvider",
    [](InsightsRepository& r, const TimeRange& range) { return r.watchActivityMatrix(range); });
const InsightsStreamFamily<ListeningSplit> insightsListeningSplitProvider = streamFamily<ListeningSplit>(
    "insightsListeningSplitProvider",
    [](InsightsRepository& r, const TimeRange& range) { return r.watchListeningSplit(range); });
const InsightsStreamFamily<InsightsDataSummary> insightsDataSummaryProvider = streamFamily<InsightsDataSummary>(
    "insightsDataSummaryProvider",
    [](InsightsRepository& r, const TimeRange& range) { return r.watchDataSummary(range); });

const services::NotifierProvider<StreamNotifier<MilestoneBoard>> insightsMilestonesProvider{
    "insightsMilestonesProvider",
    [](Ref& ref) { return std::make_shared<StreamNotifier<MilestoneBoard>>(ref.watch(insightsRepositoryProvider)->watchMilestones()); },
    Lifetime::autoDispose};

}  // namespace vn::insights
