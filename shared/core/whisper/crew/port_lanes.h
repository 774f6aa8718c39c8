// PortLanes: PieceLanes over the single engine worker. One piece at a time;
// the run keeps the pending piece's promise and completes it when the
// worker answers or is lost, so degrading and the loss of the last lane
// change nothing here.
#pragma once

#include "shared/core/whisper/crew/engine_worker.h"
#include "shared/core/whisper/crew/piece_lanes.h"

#include <functional>

namespace vn::whisper {

class PortLanes final : public PieceLanes {
 public:
  // `keepPending` is the run's: it holds the promise of the piece just sent.
  using KeepPending = std::function<void(const async::Promise<PieceAnswer>&)>;
  PortLanes(worker::MessagePort<EngineInput> port, KeepPending keepPending);

  int capacity() const override { return 1; }
  async::Promise<PieceAnswer> send(const PieceRequest& request) override;
  bool degrade() override { return true; }
  void whenDead(std::function<void()> /*callback*/) override {}

 private:
  const worker::MessagePort<EngineInput> port_;
  const KeepPending keepPending_;
};

}  // namespace vn::whisper
