// Named slots for services the app does not have yet. Each is a provider
// with an inert default, so the window, the runtime hooks and the boot
// recovery can name them. The service that fills a slot replaces it in
// place: its own provider, in its owner's folder, with its real binding in
// the real service set, and the slot goes.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace vn::app {

// A long-lived service the runtime hooks keep alive by watching it; the inert
// default holds nothing.
using RuntimeService = std::shared_ptr<void>;

// Awaits `fn()` when the slot is filled; an empty slot has nothing to do.
template <class Fn>
QCoro::Task<void> runIfSet(Fn fn) {
  if (fn) co_await fn();
}

// Starts the long-lived services; the default does nothing (demo data).
extern const services::Provider<RuntimeService> runtimeHooksProvider;

}  // namespace vn::app
