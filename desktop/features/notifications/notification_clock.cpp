// The notification clock over the application's clock provider.
#include "desktop/features/notifications/notification_clock.h"

#include "desktop/data/repositories/app_providers.h"

namespace vn::notifications {

namespace {

// Joins two sources of time: nowMs asks the application's clock function afresh at each call,
// while timers come from the system clock, so they still run in real time when now stands still.
// The provider reads that function once, when it builds the clock.
class ProvidedClock final : public clock::Clock {
 public:
  explicit ProvidedClock(repositories::Clock now) : now_(std::move(now)) {}
  qint64 nowMs() const override { return now_().toMSecsSinceEpoch(); }
  std::unique_ptr<clock::ClockTimer> createTimer() override { return clock::systemClock()->createTimer(); }

 private:
  repositories::Clock now_;
};

}  // namespace

const services::Provider<std::shared_ptr<clock::Clock>> notificationClockProvider{
    "notificationClockProvider", [](services::Ref& ref) -> std::shared_ptr<clock::Clock> {
      return std::make_shared<ProvidedClock>(ref.read(repositories::clockProvider));
    }};

}  // namespace vn::notifications
