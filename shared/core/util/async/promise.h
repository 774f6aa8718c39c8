// Promise: a value completed once, which any number of coroutines can await.
// Copies of a Promise are the same promise. It lives on the thread that made
// it: complete and await it there. Waiters resume from that thread's event
// loop, never inside complete(), so the code that completes a promise
// finishes its own step before anyone reacts to it.
#pragma once

#include "shared/core/util/async/async_gate.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QMetaObject>

#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace vn::async {

template <class T>
class Promise {
 public:
  Promise() : state_(std::make_shared<State>()) {}

  // Completes with `value` and answers true; an already completed promise
  // keeps its value and answers false.
  bool complete(T value) const {
    if (state_->value) return false;
    state_->value.emplace(std::move(value));
    QMetaObject::invokeMethod(
        &state_->gate, [state = state_] { state->gate.open(); }, Qt::QueuedConnection);
    return true;
  }

  bool isCompleted() const { return state_->value.has_value(); }
  // Only once completed.
  const T& value() const { return *state_->value; }

  // A promise of std::monostate (a plain "it happened") is awaited as void.
  using Awaited = std::conditional_t<std::is_same_v<T, std::monostate>, void, T>;

  QCoro::Task<Awaited> wait() const {
    auto state = state_;
    if (!state->gate.isOpen()) co_await qCoro(&state->gate, &AsyncGate::done);
    if constexpr (!std::is_void_v<Awaited>) co_return T(*state->value);
  }

  // Opens once the promise has completed (from the event loop), for waits on
  // several things at once; the handle keeps the promise alive.
  std::shared_ptr<AsyncGate> gate() const { return std::shared_ptr<AsyncGate>(state_, &state_->gate); }

  bool operator==(const Promise& other) const { return state_ == other.state_; }

 private:
  struct State {
    std::optional<T> value;
    AsyncGate gate;
  };
  std::shared_ptr<State> state_;
};

}  // namespace vn::async
