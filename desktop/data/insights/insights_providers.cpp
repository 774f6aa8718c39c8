// The insights repository cell and the stream cells over it.
#include "desktop/data/insights/insights_providers.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/data/repositories/app_providers.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/features/insights/mock_insights_repository.h"

#include <QLocale>

namespace vn::insights {

using services::Lifetime;
using services::Ref;
using services::StreamNotifier;

// Builds the insights repository, over the library database or as a demo, and opens its figures as
// stream cells. The zone, first weekday and clock are set up in one place for both repositories,
// and the real one also gets a resolver for stored cover paths. Figures taken over a range share
// one template, a single book's figures are keyed by its id, and the progress list and milestones
// need no key. A cell asks whichever repository is bound for its stream when it is built, so
// overriding the repository reaches the figures without touching the cells.
InsightsConfig insightsConfig(Ref& ref) {
  InsightsConfig config;
  config.timeZone = SystemTimeZone::instance();
  // The locale is read here and not watched, so a changed first weekday counts only once the
  // repository is built again.
  config.weekStart = WeekStart::forLocale(QLocale::system());
  config.clock = ref.watch(repositories::clockProvider);
  return config;
}

std::shared_ptr<InsightsRepository> realInsightsRepository(Ref& ref) {
  InsightsConfig config = insightsConfig(ref);
  std::shared_ptr<storage::AppPaths> paths = ref.read(storage::appPathsProvider);
  // The lambda holds its own shared pointer, so the paths live as long as the configuration that
  // uses them. A stored value is resolved when a cover is asked for, not while the repository is
  // built.
  config.coverFile = [paths](const std::optional<QString>& stored) { return paths->resolve(stored); };
  return std::make_shared<RealInsightsRepository>(ref.watch(db::databaseProvider), std::move(config));
}

const services::Provider<std::shared_ptr<InsightsRepository>> insightsRepositoryProvider{
    "insightsRepositoryProvider", [](Ref& ref) -> std::shared_ptr<InsightsRepository> {
      auto demo = std::make_shared<MockInsightsRepository>(MockInsightsScenario::full, insightsConfig(ref));
      // The callback's own pointer keeps the demo repository alive until its dispose has run, even
      // if the other holders have let go.
      ref.onDispose([demo] { demo->dispose(); });
      return demo;
    }};
VN_INERT_DEFAULT(insightsRepositoryProvider)

namespace {

// Makes one figure's family: `watch` picks the repository method, and T must be what its stream
// carries. The repository is watched inside the builder, so each range's cell depends on it
// separately.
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

const InsightsStreamFamily<GenreMix> insightsGenreMixProvider = streamFamily<GenreMix>(
    "insightsGenreMixProvider", [](InsightsRepository& r, const TimeRange& range) { return r.watchGenreMix(range); });

// The book id alone decides the cell, so two watchers of one book share a stream whatever range is
// on screen.
const services::NotifierProviderFamily<StreamNotifier<BookInsights>, QString> insightsBookProvider(
    "insightsBookProvider",
    [](Ref& ref, const QString& bookId) {
      return std::make_shared<StreamNotifier<BookInsights>>(ref.watch(insightsRepositoryProvider)->watchBook(bookId));
    },
    Lifetime::autoDispose);

// A single cell and not a family, because watchBookProgress takes no argument.
const services::NotifierProvider<StreamNotifier<BookProgressList>> insightsBookProgressProvider(
    "insightsBookProgressProvider",
    [](Ref& ref) {
      return std::make_shared<StreamNotifier<BookProgressList>>(ref.watch(insightsRepositoryProvider)->watchBookProgress());
    },
    Lifetime::autoDispose);
const services::NotifierProvider<StreamNotifier<MilestoneBoard>> insightsMilestonesProvider{
    "insightsMilestonesProvider",
    [](Ref& ref) { return std::make_shared<StreamNotifier<MilestoneBoard>>(ref.watch(insightsRepositoryProvider)->watchMilestones()); },
    Lifetime::autoDispose};

}  // namespace vn::insights
