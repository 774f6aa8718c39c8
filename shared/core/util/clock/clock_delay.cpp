// The clock wait: one ClockTimer whose shot resumes the waiting coroutine.
#include "shared/core/util/clock/clock_delay.h"

#include <coroutine>

namespace vn::clock {
namespace {

class Delay {
 public:
  Delay(Clock& clock, std::chrono::milliseconds delay) : timer_(clock.createTimer()), delay_(delay) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    timer_->start(delay_, [waiting] { waiting.resume(); });
  }
  void await_resume() const noexcept {}

 private:
  // Shared: the coroutine machinery may copy the awaiter.
  std::shared_ptr<ClockTimer> timer_;
  std::chrono::milliseconds delay_;
};

}  // namespace

QCoro::Task<void> sleepFor(std::shared_ptr<Clock> clock, std::chrono::milliseconds delay) {
  // A named awaiter: GCC 12 destroys temporaries of a co_await expression twice.
  Delay wait(*clock, delay);
  co_await wait;
}

}  // namespace vn::clock
