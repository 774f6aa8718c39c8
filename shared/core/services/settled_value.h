// Waiting for the first outcome of a future or stream cell from a coroutine.
#pragma once

#include "shared/core/services/async_value.h"

#include <QCoro/QCoroSignal>

#include <exception>
#include <optional>

namespace vn::services {

// The first settled value of the cell: its data, or its error thrown. The
// wait follows rebuilds of the cell (a future that watched another one is
// rebuilt when that one answers) and keeps a dropped-when-unwatched cell
// alive until it answers.
template <class N>
QCoro::Task<typename decltype(N::State::value)::value_type> settledValue(Registry& registry,
                                                                       const NotifierProvider<N>& provider) {
  using Value = typename N::State;
  StreamSignals wake;
  std::optional<Value> outcome;
  const auto take = [&](const Value& value) {
    if (value.isLoading() || outcome) return;
    outcome = value;
    emit wake.updated();
  };
  QObject holder;
  registry.watch(provider, &holder, take);
  take(registry.read(provider));
  if (!outcome) co_await qCoro(&wake, &StreamSignals::updated);
  if (outcome->hasError()) std::rethrow_exception(outcome->error);
  co_return *outcome->value;
}

}  // namespace vn::services
