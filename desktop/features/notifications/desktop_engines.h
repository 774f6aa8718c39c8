// DesktopEngines: the desktop driver of the rule-based notifications, kept
// alive for the whole run by the runtime hooks. It runs the tick rules 45 s
// after start, then every 15 minutes and whenever the computer comes back
// from a pause (streak at risk, streak lost, welcome back, unplayed import,
// weekly goal, yearly wrap); after each listening session it bumps the streak
// and announces the highest streak milestone crossed; every crossed milestone
// becomes one notification per run, logged whether shown or not; a finished
// book is congratulated a few minutes later. Everything goes out through its
// DesktopToastService, which holds notifications back in the quiet hours and
// while the window has the focus.
#pragma once

#include "shared/core/events/app_event_bus.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace vn::db {
class AppDatabase;
}
namespace vn::prefs {
class PreferenceStore;
}

namespace vn::notifications {

class DesktopNotifier;
class DesktopToastService;

class DesktopEngines {
 public:
  static constexpr std::chrono::seconds kFirstDelay{45};
  static constexpr std::chrono::seconds kTickEvery{900};

  struct Parts {
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<prefs::PreferenceStore> preferences;
    std::shared_ptr<DesktopNotifier> notifier;
    std::shared_ptr<events::AppEventBus> bus;
    std::shared_ptr<clock::Clock> clock;  // now and the tick timers; the wall clock when none
    std::function<bool()> windowInFront;  // the main window has the focus
    // The book-completed note's wait; 2 to 5 minutes at random when none.
    std::function<std::chrono::minutes()> completionDelay;
  };
  explicit DesktopEngines(Parts parts);
  ~DesktopEngines();

  // Prunes the ledger, subscribes to the bus and arms the ticks; a second
  // call changes nothing.
  void start();
  // Runs the tick rules once, in order. Does nothing once disposed or while
  // the rule notifications are switched off; an error ends the tick.
  QCoro::Task<void> tick();
  // Notifies `code` once per run unless switched off; logs it even when suppressed.
  QCoro::Task<void> onMilestone(QString code);
  // Stops the ticks, the bus subscription and every pending book note.
  void dispose();
  bool suppressed() const;
  std::shared_ptr<DesktopToastService> toastService() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

extern const services::Provider<std::shared_ptr<void>> desktopEnginesProvider;

}  // namespace vn::notifications
