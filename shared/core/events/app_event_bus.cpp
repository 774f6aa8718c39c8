// The bus: a list of listeners and one queued delivery per added event.
#include "shared/core/events/app_event_bus.h"

#include "shared/core/diagnostics/error_hooks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace vn::events {

namespace detail {

// Holds each listener as a shared entry of handler and active flag, owned jointly by the bus, the
// subscription and queued deliveries. Ending a subscription only clears the flag; the bus drops
// the entry at a later add or listen, and a delivery reads the flag just before calling the
// handler. Adding an event copies the current list into a task on the application's event loop, so
// no handler runs inside the producer's call.
struct BusListener {
  AppEventBus::Listener handle;
  bool active = true;
};

}  // namespace detail

AppEventSubscription::~AppEventSubscription() { cancel(); }

AppEventSubscription::AppEventSubscription(AppEventSubscription&& other) noexcept
    : listener_(std::move(other.listener_)) {}

AppEventSubscription& AppEventSubscription::operator=(AppEventSubscription&& other) noexcept {
  if (this != &other) {
    // Without this, the entry held so far would stay active in the bus with no subscription left
    // to cancel it.
    cancel();
    listener_ = std::move(other.listener_);
  }
  return *this;
}

void AppEventSubscription::cancel() {
  if (listener_) listener_->active = false;
  listener_.reset();
}

bool AppEventSubscription::active() const { return listener_ && listener_->active; }

void AppEventBus::checkThread() const {
  const QCoreApplication* app = QCoreApplication::instance();
  // With no application object there is no main thread to compare against, so the call passes.
  if (app && QThread::currentThread() != app->thread()) {
    throw std::logic_error("the app event bus is used on the main thread only");
  }
}

// Queued deliveries hold their own copy of the list, so erasing here does not disturb them.
void AppEventBus::prune() {
  std::erase_if(listeners_, [](const auto& listener) { return !listener->active; });
}

void AppEventBus::add(AppEvent event) {
  checkThread();
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  prune();
  if (listeners_.empty()) return;
  // The listeners of this moment: a later subscriber does not see the event.
  QMetaObject::invokeMethod(
      app,
      [event = std::move(event), targets = listeners_] {
        for (const auto& target : targets) {
          if (!target->active) continue;  // cancelled since the event was added
          try {
            target->handle(event);
          } catch (...) {
            diagnostics::reportUncaughtAsync(std::current_exception());
          }
        }
      },
      Qt::QueuedConnection);
}

AppEventSubscription AppEventBus::listen(Listener listener) {
  checkThread();
  prune();
  auto entry = std::make_shared<detail::BusListener>();
  entry->handle = std::move(listener);
  listeners_.push_back(entry);
  return AppEventSubscription(std::move(entry));
}

const services::Provider<std::shared_ptr<AppEventBus>> appEventBusProvider{
    "appEventBusProvider", [](services::Ref&) { return std::make_shared<AppEventBus>(); }};

}  // namespace vn::events
