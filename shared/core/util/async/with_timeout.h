// withTimeout: the answer of a task, or none when it takes longer than the
// limit (or fails). The task keeps running to its end after a time-out; its
// late answer is dropped.
#pragma once

#include "shared/core/util/async/async_gate.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace vn::async {

namespace detail {

template <class T>
struct TimedOutcome {
  std::optional<T> value;
  AsyncGate gate;
};

template <class T>
QCoro::Task<void> settle(QCoro::Task<std::optional<T>> task,
                         std::shared_ptr<TimedOutcome<T>> outcome) {
  try {
    outcome->value = co_await std::move(task);
  } catch (...) {
    outcome->value.reset();
  }
  outcome->gate.open();
}

}  // namespace detail

// Starts counting at the call, so a task awaited later still gets its limit
// from the moment it was handed over.
template <class T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<std::optional<T>> task,
                                          std::chrono::milliseconds limit) {
  auto outcome = std::make_shared<detail::TimedOutcome<T>>();
  const auto started = std::chrono::steady_clock::now();
  detail::settle(std::move(task), outcome);
  if (!outcome->gate.isOpen()) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    const auto left = std::max(limit - spent, std::chrono::milliseconds{0});
    co_await qCoro(&outcome->gate, &AsyncGate::done, left);
  }
  if (!outcome->gate.isOpen()) co_return std::nullopt;
  co_return outcome->value;
}

}  // namespace vn::async
