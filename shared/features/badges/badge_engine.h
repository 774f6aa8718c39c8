// The badge engine: watches the app event bus, tests the badges an event may
// have earned, records each newly earned one and announces it with
// MilestoneCrossed. A silent backfill records, without announcing, what the
// stored history already deserves; it runs at creation and whenever the phone
// link stored sessions. Streak badges are not tested here: the streak bump
// records them.
#pragma once

#include "shared/core/events/app_event_bus.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace vn::clock {
class Clock;
}
namespace vn::db {
class AppDatabase;
}

namespace vn::badges {

class BadgeEngine {
 public:
  // Subscribes to `bus`, then starts the backfill without waiting for it.
  BadgeEngine(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<events::AppEventBus> bus,
              std::shared_ptr<clock::Clock> clock = {});
  ~BadgeEngine();

  // Records every badge the history deserves, announcing none; completes
  // when the pass is over and never fails (a failing step ends the pass).
  QCoro::Task<void> backfillSilently();
  // The backfill started at creation.
  QCoro::Task<void> initialBackfill();
  // Ends the subscription: later events are not seen.
  void dispose();

  BadgeEngine(const BadgeEngine&) = delete;
  BadgeEngine& operator=(const BadgeEngine&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
  events::AppEventSubscription subscription_;
};

// The one engine over the database, kept alive for the run.
extern const services::Provider<std::shared_ptr<BadgeEngine>> badgeEngineProvider;

}  // namespace vn::badges
