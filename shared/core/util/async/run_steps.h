// runSteps: a long sequence of waits as an ordered list of steps that stops at
// the first step after which the run has ended, in place of a check after
// every wait:
//
//   const bool done = co_await async::runSteps(run, {
//       [&]() -> QCoro::Task<void> { co_await flush(); },
//       [&]() -> QCoro::Task<void> { co_await clear(); },
//   });
//   if (!done) co_return;
//
// A step that throws ends the sequence with its exception; later steps do not
// run. Each step names its own error capture and log entry where it has one.
#pragma once

#include "shared/core/util/async/liveness.h"

#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace vn::async {

using Step = std::function<QCoro::Task<void>()>;

// True when every step ran and the run is still live after the last one.
// `stopped`, when given, ends the sequence the same way (an owner shutting
// down, say); it is asked only while the run lasts, so it may read the owner.
QCoro::Task<bool> runSteps(Liveness::Run run, std::vector<Step> steps, std::function<bool()> stopped = {});

}  // namespace vn::async
