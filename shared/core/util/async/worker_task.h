// onWorker: runs a plain function on the shared thread pool and hands its
// value (or its exception) back to the calling thread's event loop, for file
// work too long for the main thread. The function gets and returns plain
// values only.
#pragma once

#include "shared/core/util/async/async_gate.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace vn::async {

// On `pool` instead of the shared one: work that may block for good (a call
// into a dead mount) keeps its threads out of everybody else's way.
template <class F, class T = std::invoke_result_t<F>>
QCoro::Task<T> onWorkerIn(QThreadPool* pool, F work) {
  struct Outcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    AsyncGate gate;  // lives on the calling thread
  };
  auto outcome = std::make_shared<Outcome>();
  pool->start([outcome, work = std::move(work)]() mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        work();
      } else {
        outcome->value.emplace(work());
      }
    } catch (...) {
      outcome->error = std::current_exception();
    }
    // The last hold may only go on the calling thread, where the gate lives.
    AsyncGate* gate = &outcome->gate;
    QMetaObject::invokeMethod(gate, [outcome = std::move(outcome)] { outcome->gate.open(); }, Qt::QueuedConnection);
  });
  if (!outcome->gate.isOpen()) co_await qCoro(&outcome->gate, &AsyncGate::done);
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*outcome->value);
}

template <class F, class T = std::invoke_result_t<F>>
QCoro::Task<T> onWorker(F work) {
  return onWorkerIn(QThreadPool::globalInstance(), std::move(work));
}

}  // namespace vn::async
