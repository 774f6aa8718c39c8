// Waits whose limit counts only the time the machine was awake, so a laptop
// that sleeps in the middle of a model load does not fail the load.
#pragma once

#include "shared/core/util/async/async_gate.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace vn::whisper {

// How a wait ended, in the order the ends are checked.
enum class WaitEnd { done, limit, cancelled };

struct AwakeWait {
  WaitEnd end = WaitEnd::done;
  std::chrono::milliseconds awake{0};

  bool operator==(const AwakeWait&) const = default;
};

// The tick of a wait: limit / 20, but at least 5 ms and at most 300 ms.
std::chrono::milliseconds pollFor(std::chrono::milliseconds limit);

// Waits until `watched` opens (done), until `limit` of awake time has passed
// (limit), or until `cancelled`, when given, opens (cancelled). At every tick
// the wall time since the previous tick counts as awake when it is above 0
// and at most four ticks; a longer gap is a sleep and does not count. A limit
// of 0 or less ends at once with limit. Only the first end counts.
QCoro::Task<AwakeWait> waitActive(std::shared_ptr<clock::Clock> clock, std::shared_ptr<async::AsyncGate> watched,
                                  std::chrono::milliseconds limit,
                                  std::shared_ptr<async::AsyncGate> cancelled = nullptr);

// True when `gate` opens within `limit` of wall time on `clock` (sleep
// included); false when the limit passes first.
QCoro::Task<bool> waitWall(std::shared_ptr<clock::Clock> clock, std::shared_ptr<async::AsyncGate> gate,
                           std::chrono::milliseconds limit);

}  // namespace vn::whisper
