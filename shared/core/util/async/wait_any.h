// waitForAny: waits until the first of some one-time gates opens, or a time
// limit passes.
#pragma once

#include "shared/core/util/async/async_gate.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <vector>

namespace vn::async {

// True when a gate is open (at once when one already is); false when `limit`
// passed first. Null gates are ignored; with no gate and no limit it would
// wait forever, so that call answers false at once. The gates must outlive
// the wait.
QCoro::Task<bool> waitForAny(std::vector<AsyncGate*> gates,
                             std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace vn::async
