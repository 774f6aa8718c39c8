// AppEventBus: the one channel on which producers announce what happened to
// the user's library and listening (sessions, completed books, transcripts,
// imports, milestones, resumes), so that notification rules, reminders and
// badges react without knowing who caused it. The registry holds the app's
// one bus (appEventBusProvider); producers and listeners find it there.
//
// Semantics
//   - add() only queues the event; every listener receives it later on the
//     main event loop, events in the order they were added.
//   - A listener receives only events added while it is subscribed: no
//     replay, and a subscription cancelled before delivery gets nothing more.
//   - An event added while a listener handles another is delivered later,
//     like any other, to every listener (the one that added it included).
//   - An exception thrown by a listener is reported as an uncaught
//     asynchronous error and reaches neither the producer nor the other
//     listeners.
//   - Main thread only; a call from another thread throws std::logic_error.
//     The bus keeps no state beyond its listeners and is never closed.
//     Subscriptions and queued deliveries do not refer to the bus, so either
//     may outlive it.
#pragma once

#include "shared/core/events/app_event.h"
#include "shared/core/services/registry.h"

#include <functional>
#include <memory>
#include <vector>

namespace vn::events {

namespace detail {
struct BusListener;
}

// A listener's hold on the bus: cancel() or destruction ends it. Move-only.
class AppEventSubscription {
 public:
  AppEventSubscription() = default;
  ~AppEventSubscription();
  AppEventSubscription(AppEventSubscription&& other) noexcept;
  AppEventSubscription& operator=(AppEventSubscription&& other) noexcept;
  AppEventSubscription(const AppEventSubscription&) = delete;
  AppEventSubscription& operator=(const AppEventSubscription&) = delete;

  // Safe at any time, also from inside a delivery.
  void cancel();
  bool active() const;

 private:
  friend class AppEventBus;
  explicit AppEventSubscription(std::shared_ptr<detail::BusListener> listener) : listener_(std::move(listener)) {}
  std::shared_ptr<detail::BusListener> listener_;
};

class AppEventBus {
 public:
  using Listener = std::function<void(const AppEvent&)>;

  AppEventBus() = default;

  // Queues one event for every current listener. Dropped silently when there
  // is no application event loop to deliver on.
  void add(AppEvent event);

  // Subscribes to the whole stream until the subscription ends.
  [[nodiscard]] AppEventSubscription listen(Listener listener);

  AppEventBus(const AppEventBus&) = delete;
  AppEventBus& operator=(const AppEventBus&) = delete;

 private:
  void checkThread() const;
  void prune();

  std::vector<std::shared_ptr<detail::BusListener>> listeners_;
};

// The app's bus, made on first read and kept for the registry's lifetime.
extern const services::Provider<std::shared_ptr<AppEventBus>> appEventBusProvider;

}  // namespace vn::events
