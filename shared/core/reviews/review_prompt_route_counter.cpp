// The transient-route count and its observer.
#include "shared/core/reviews/review_prompt_route_counter.h"

#include <algorithm>

namespace vn::reviews {

// Clamping keeps an unmatched decrement at 0 instead of -1.
void TransientRouteCount::add(int delta) { setState(std::clamp(state() + delta, 0, kMax)); }

void ReviewPromptNavigatorObserver::didPush(const ObservedRoute& route) {
  // The pop-up test runs first, so other routes are never recorded; a repeated id fails to insert
  // and is not counted twice.
  if (!route.popup || !counted_.insert(route.id).second) return;
  count_->add(1);
}

void ReviewPromptNavigatorObserver::didPop(const ObservedRoute& route) {
  // Skips routes that were never counted.
  if (counted_.erase(route.id) == 0) return;
  count_->add(-1);
}

void ReviewPromptNavigatorObserver::didReplace(const ObservedRoute& old, const ObservedRoute& next) {
  // Popping first lets a replacement with the same id count again.
  didPop(old);
  didPush(next);
}

const services::NotifierProvider<TransientRouteCount> reviewTransientRouteCountProvider{
    "reviewTransientRouteCountProvider", [](services::Ref&) { return std::make_shared<TransientRouteCount>(); }};

}  // namespace vn::reviews
