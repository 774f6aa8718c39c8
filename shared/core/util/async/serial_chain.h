// SerialChain: runs asynchronous operations one at a time in call order.
// Each operation takes a turn, awaits the end of the one before it, and ends
// its own turn when the turn object goes, however the operation ends, so a
// failed operation never holds up the next.
#pragma once

#include "shared/core/util/async/promise.h"

#include <memory>
#include <utility>
#include <variant>

namespace vn::async {

class SerialChain {
 public:
  struct Turn {
    Promise<std::monostate> previous;
    Promise<std::monostate> mine;
    ~Turn() { mine.complete({}); }
    // Completes once every earlier turn has ended.
    QCoro::Task<void> wait() const { return previous.wait(); }
  };

  SerialChain() { tail_.complete({}); }

  // Keep the turn alive for the whole operation: `auto turn = chain.take();
  // co_await turn->wait();`.
  std::unique_ptr<Turn> take() {
    auto turn = std::make_unique<Turn>();
    turn->previous = std::exchange(tail_, turn->mine);
    return turn;
  }

 private:
  Promise<std::monostate> tail_;
};

}  // namespace vn::async
