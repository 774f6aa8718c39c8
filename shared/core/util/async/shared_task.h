// SharedTask: the result of one running task that any number of callers can
// await, each getting a copy; copies of a SharedTask are the same task.
#pragma once

#include "shared/core/util/async/async_gate.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace vn::async {

template <class T>
class SharedTask {
 public:
  explicit SharedTask(QCoro::Task<T> task) : state_(std::make_shared<State>()) {
    settle(std::move(task), state_);
  }

  bool isReady() const { return state_->gate.isOpen(); }
  // Opens once the task has ended, for waits on several things at once; the
  // handle keeps the task's state alive.
  std::shared_ptr<AsyncGate> gate() const { return std::shared_ptr<AsyncGate>(state_, &state_->gate); }

  // Rethrows what the task threw.
  QCoro::Task<T> wait() const {
    auto state = state_;
    if (!state->gate.isOpen()) co_await qCoro(&state->gate, &AsyncGate::done);
    if (state->error) std::rethrow_exception(state->error);
    // A copy: QCoro moves from a co_returned non-const lvalue, which would
    // empty the shared value for every later waiter.
    co_return T(*state->value);
  }

  bool operator==(const SharedTask& other) const { return state_ == other.state_; }

 private:
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    AsyncGate gate;
  };

  static QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<State> state) {
    try {
      state->value = co_await std::move(task);
    } catch (...) {
      state->error = std::current_exception();
    }
    state->gate.open();
  }

  std::shared_ptr<State> state_;
};

}  // namespace vn::async
