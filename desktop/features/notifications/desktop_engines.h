// The notification engines of the desktop, kept alive for the whole run by
// the runtime hooks: the badge engine, the toast-tap hook, and the engines'
// own event handling. After each listening session they bump the streak and
// announce the highest streak badge crossed; every crossed milestone becomes
// one notification per run ("New badge", the badge's title and description),
// suppressed in the quiet hours and while the window has the focus, and a
// log row whether shown or not.
#pragma once

#include "shared/core/events/app_event_bus.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>
#include <set>

namespace vn::db {
class AppDatabase;
}
namespace vn::prefs {
class PreferenceStore;
}

namespace vn::notifications {

class DesktopNotifier;

// Start ≤ hour < end, or across midnight when end < start; equal hours are never quiet.
bool isQuietHour(int hour, int quietStart, int quietEnd);

class DesktopEngines {
 public:
  struct Parts {
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<prefs::PreferenceStore> preferences;
    std::shared_ptr<DesktopNotifier> notifier;
    std::shared_ptr<events::AppEventBus> bus;
    std::function<QDateTime()> clock;      // the current time
    std::function<bool()> windowInFront;   // the main window has the focus
  };
  explicit DesktopEngines(Parts parts);

  // Subscribes to the bus; a second call changes nothing.
  void start();
  void dispose();
  // Notifies `code` once per run unless switched off; logs it even when suppressed.
  QCoro::Task<void> onMilestone(QString code);
  bool suppressed() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  events::AppEventSubscription subscription_;
};

extern const services::Provider<std::shared_ptr<void>> desktopEnginesProvider;

}  // namespace vn::notifications
