// Waiting on a Clock inside a coroutine, so timed steps run on a hand-driven
// clock in tests exactly as on the wall clock.
#pragma once

#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace vn::clock {

// Completes once `delay` has passed on `clock`. The waiting coroutine resumes
// from the clock's timer callback (a ManualClock's advance() included), so a
// chain of waits runs in order within one advance.
QCoro::Task<void> sleepFor(std::shared_ptr<Clock> clock, std::chrono::milliseconds delay);

}  // namespace vn::clock
