// The insights refresh tick's provider.
#include "shared/features/analytics/analytics_refresh_tick.h"

namespace vn::analytics {

const services::NotifierProvider<AnalyticsRefreshTick> analyticsRefreshTickProvider{
    "analyticsRefreshTickProvider", [](services::Ref&) { return std::make_shared<AnalyticsRefreshTick>(); }};

}  // namespace vn::analytics
