// The refresh tick of the insights data: a counter the insights queries
// follow, bumped when a listening session ends, on a new day, and when a
// book is completed or deleted.
#pragma once

#include "shared/core/services/registry.h"

namespace vn::analytics {

class AnalyticsRefreshTick : public services::Notifier<int> {
 public:
  AnalyticsRefreshTick() : services::Notifier<int>(0) {}
  // Returns the value before the bump.
  int bump() {
    const int before = state();
    setState(before + 1);
    return before;
  }
};

extern const services::NotifierProvider<AnalyticsRefreshTick> analyticsRefreshTickProvider;

}  // namespace vn::analytics
