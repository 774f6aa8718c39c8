// The insights figures' real binding.
#include "desktop/data/insights/insights_overrides.h"

#include "desktop/data/insights/insights_providers.h"

namespace vn::insights {

std::vector<services::Override> realOverrides() {
  return {insightsRepositoryProvider.overrideWith(realInsightsRepository)};
}

}  // namespace vn::insights
