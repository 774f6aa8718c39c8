// The refresh tick of the insights data: a counter the insights queries
// follow, bumped when a book is completed or deleted.
#pragma once

#include "shared/core/services/registry.h"

namespace vn::analytics {

class AnalyticsRefreshTick : public services::Notifier<int> {
 public:
  AnalyticsRefreshTick() : services::Notifier<int>(0) {}
  void bump() { setState(state() + 1); }
};

extern const services::NotifierProvider<AnalyticsRefreshTick> analyticsRefreshTickProvider;

}  // namespace vn::analytics
