// Ordering of coroutines on the main event loop: an AsyncQueue runs the
// actions handed to it one after another, and a Latch opens once and lets
// every waiter through.
#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vn::storage {

// Opens once; waiting on an open latch returns at once.
class Latch : public QObject {
  Q_OBJECT
 public:
  bool isOpen() const { return open_; }
  void open() {
    if (open_) return;
    open_ = true;
    emit opened();
  }
  QCoro::Task<void> wait() {
    if (!open_) co_await qCoro(this, &Latch::opened);
  }

 signals:
  void opened();

 private:
  bool open_ = false;
};

// Runs each action after the previous one has ended, successfully or not. A
// failing action hands its exception to its own caller and does not stop the
// queue. Copies share one queue; a running action keeps the queue alive even
// when every copy is gone. Not re-entrant: an action must not wait for an
// action queued behind it on the same queue.
class AsyncQueue {
 public:
  AsyncQueue() : state_(std::make_shared<State>()) {}

  template <class T>
  QCoro::Task<T> run(std::function<QCoro::Task<T>()> action) {
    auto state = state_;
    auto previous = state->tail;
    auto mine = std::make_shared<Latch>();
    state->tail = mine;
    if (previous) co_await previous->wait();
    previous.reset();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
      try {
        co_await action();
      } catch (...) {
        failure = std::current_exception();
      }
      finish(*state, mine);
      if (failure) std::rethrow_exception(failure);
    } else {
      std::optional<T> result;
      try {
        result.emplace(co_await action());
      } catch (...) {
        failure = std::current_exception();
      }
      finish(*state, mine);
      if (failure) std::rethrow_exception(failure);
      co_return std::move(*result);
    }
  }

  // True when nothing is queued or running.
  bool idle() const { return !state_->tail || state_->tail->isOpen(); }

 private:
  struct State {
    std::shared_ptr<Latch> tail;
  };
  static void finish(State& state, const std::shared_ptr<Latch>& mine) {
    if (state.tail == mine) state.tail.reset();
    mine->open();
  }
  std::shared_ptr<State> state_;
};

}  // namespace vn::storage
