/*
 * Awaits steps in order, checking before each and after the last, so an empty list still reports
 * liveness.
 */
#include "shared/core/util/async/run_steps.h"

namespace vn::async {

QCoro::Task<bool> runSteps(Liveness::Run run, std::vector<Step> steps, std::function<bool()> stopped) {
  const auto over = [&] { return run.ended() || (stopped && stopped()); };
  for (const Step& step : steps) {
    if (over()) co_return false;
    co_await step();
  }
  co_return !over();
}

}  // namespace vn::async
