// The current speed-test-first request of the main thread.
#include "shared/features/transcription/speed_test_first.h"

namespace vn::transcription {

namespace {
// Hands a request to code deep inside an action through a thread-local handle. during makes its
// request current while it calls the action, and take and queued set flags on the shared Request,
// which during reads at the end.
thread_local SpeedTestFirst::Handle currentRequest;

// Puts the previous request back when the action's synchronous part ends.
class CurrentScope {
 public:
  explicit CurrentScope(SpeedTestFirst::Handle request) : previous_(std::exchange(currentRequest, std::move(request))) {}
  ~CurrentScope() { currentRequest = std::move(previous_); }

 private:
  SpeedTestFirst::Handle previous_;
};
}  // namespace

QCoro::Task<bool> SpeedTestFirst::during(std::function<QCoro::Task<void>()> action) {
  auto request = std::make_shared<Request>();
  std::exception_ptr failure;
  try {
    std::optional<QCoro::Task<void>> running;
    {
      // The scope closes before the wait below, since other code run on this thread meanwhile
      // would otherwise see this request as its own.
      CurrentScope scope(request);
      running.emplace(action());
    }
    co_await std::move(*running);
  } catch (...) {
    failure = std::current_exception();
  }
  // A handle kept beyond this point can no longer win take.
  request->taken = true;
  if (failure) std::rethrow_exception(failure);
  co_return request->queued;
}

SpeedTestFirst::Handle SpeedTestFirst::current() { return currentRequest; }

bool SpeedTestFirst::take(const Handle& request) {
  if (!request || request->taken) return false;
  request->taken = true;
  return true;
}

void SpeedTestFirst::queued(const Handle& request) {
  if (request) request->queued = true;
}

}  // namespace vn::transcription
