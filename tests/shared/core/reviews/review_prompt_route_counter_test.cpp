// The transient-route count: pop-ups pushed and popped, routes it never saw
// pushed, replacements, and the bounds.
#include "shared/core/reviews/review_prompt_route_counter.h"

#include <gtest/gtest.h>

namespace vn::reviews {
namespace {

TEST(ReviewPromptRouteCounter, CountsOnlyThePopUpsItSawOpen) {
  services::Registry registry;
  auto count = registry.notifier(reviewTransientRouteCountProvider);
  ReviewPromptNavigatorObserver observer(count);
  int dialog = 0, page = 0, earlier = 0, menu = 0;
  observer.didPush({&dialog, true});
  observer.didPush({&dialog, true});  // the same route again
  observer.didPush({&page, false});
  EXPECT_EQ(count->state(), 1);
  observer.didPop({&earlier, true});  // open before the observer was attached
  observer.didPop({&page, false});
  EXPECT_EQ(count->state(), 1);
  observer.didReplace({&dialog, true}, {&menu, true});
  EXPECT_EQ(count->state(), 1);
  observer.didRemove({&menu, true});
  EXPECT_EQ(count->state(), 0);
  observer.didPop({&menu, true});
  EXPECT_EQ(count->state(), 0);
}

TEST(ReviewPromptRouteCounter, StaysWithinItsBounds) {
  TransientRouteCount count;
  count.add(-3);
  EXPECT_EQ(count.state(), 0);
  count.add(TransientRouteCount::kMax + 5);
  EXPECT_EQ(count.state(), TransientRouteCount::kMax);
}

}  // namespace
}  // namespace vn::reviews
