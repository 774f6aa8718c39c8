// A long-lived service the runtime keeps alive, and the one way to await an
// optional step of a service set.
#pragma once

#include <QCoro/QCoroTask>

#include <memory>

namespace vn::app {

// A long-lived service the runtime hooks keep alive by watching it; an empty
// one holds nothing.
using RuntimeService = std::shared_ptr<void>;

// Awaits `fn()` when it is set; an unset step has nothing to do.
template <class Fn>
QCoro::Task<void> runIfSet(Fn fn) {
  if (fn) co_await fn();
}

}  // namespace vn::app
