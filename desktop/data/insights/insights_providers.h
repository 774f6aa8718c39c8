// The registry cells of the insights figures: the repository that serves
// them and one stream cell per figure and range. Screens watch the stream
// cells; each watches the repository, so a new clock or database rebuilds it
// and every stream with it. Without the real-data override the repository is
// the demo one over an invented history.
#pragma once

#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"
#include "shared/features/insights/insights_repository.h"

#include <memory>

namespace vn::insights {

// Keys of the stream families.
inline std::string familyKey(const TimeRange& range) { return range.toString().toStdString(); }

// The configuration of the repository cell being built: the system zone,
// the locale's first weekday, and the app's clock (watched).
InsightsConfig insightsConfig(services::Ref& ref);

extern const services::Provider<std::shared_ptr<InsightsRepository>> insightsRepositoryProvider;
// The real repository over the library database (watched), for the real-data overrides.
std::shared_ptr<InsightsRepository> realInsightsRepository(services::Ref& ref);

template <class T>
using InsightsStreamFamily = services::NotifierProviderFamily<services::StreamNotifier<T>, TimeRange>;

extern const InsightsStreamFamily<InsightsOverview> insightsOverviewProvider;
extern const InsightsStreamFamily<DailySeries> insightsDailySeriesProvider;
extern const InsightsStreamFamily<ActivityMatrix> insightsActivityMatrixProvider;
extern const InsightsStreamFamily<ListeningSplit> insightsListeningSplitProvider;
extern const InsightsStreamFamily<InsightsDataSummary> insightsDataSummaryProvider;
extern const InsightsStreamFamily<GenreMix> insightsGenreMixProvider;
// Keyed by book id.
extern const services::NotifierProviderFamily<services::StreamNotifier<BookInsights>, QString> insightsBookProvider;
extern const services::NotifierProvider<services::StreamNotifier<BookProgressList>> insightsBookProgressProvider;
// The milestone board; invalidating it starts the board over.
extern const services::NotifierProvider<services::StreamNotifier<MilestoneBoard>> insightsMilestonesProvider;

}  // namespace vn::insights
