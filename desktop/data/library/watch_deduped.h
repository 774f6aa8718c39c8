// watchDeduped: "recompute when something may have changed" as a stream that
// settles bursts of triggers, never overlaps computations and hands each
// distinct value on once: the shared recomputing stream with repeats dropped.
#pragma once

#include "shared/core/services/recomputing_stream.h"

namespace vn::desktoplibrary {

using services::mergedTriggers;
using services::signalTriggers;
using services::TriggerHold;
using services::Triggers;

// Computes at once and again `settle` after the last of a burst of
// triggers; at most one more run follows a running one. `equals` (default
// ==) drops a value equal to the last one handed on; a failure becomes a
// stream error and the stream stays open.
template <class T>
std::shared_ptr<services::ValueStream<T>> watchDeduped(std::function<QCoro::Task<T>()> compute,
                                                       std::chrono::milliseconds settle, const Triggers& triggers,
                                                       std::function<bool(const T&, const T&)> equals = {}) {
  services::RecomputeOptions<T> options;
  options.settle = settle;
  options.triggers = triggers;
  options.equals = equals ? std::move(equals) : [](const T& a, const T& b) { return a == b; };
  return services::watchRecomputed<T>(std::move(compute), std::move(options));
}

}  // namespace vn::desktoplibrary
