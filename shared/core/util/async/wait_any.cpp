// The first of several gates.
#include "shared/core/util/async/wait_any.h"

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace vn::async {

namespace {

bool anyOpen(const std::vector<AsyncGate*>& gates) {
  return std::any_of(gates.begin(), gates.end(), [](AsyncGate* gate) { return gate && gate->isOpen(); });
}

}  // namespace

QCoro::Task<bool> waitForAny(std::vector<AsyncGate*> gates, std::optional<std::chrono::milliseconds> limit) {
  gates.erase(std::remove(gates.begin(), gates.end(), nullptr), gates.end());
  if (anyOpen(gates)) co_return true;
  if (gates.empty() && !limit) co_return false;
  // One gate of our own that every awaited gate opens; the connections end
  // with it when the wait is over.
  AsyncGate either;
  for (AsyncGate* gate : gates) QObject::connect(gate, &AsyncGate::done, &either, &AsyncGate::open);
  if (limit) {
    const std::chrono::milliseconds left = std::max(*limit, std::chrono::milliseconds{0});
    co_await qCoro(&either, &AsyncGate::done, left);
  } else {
    co_await qCoro(&either, &AsyncGate::done);
  }
  co_return anyOpen(gates);
}

}  // namespace vn::async
