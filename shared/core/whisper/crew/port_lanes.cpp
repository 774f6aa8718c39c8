// Pieces posted to the single engine worker.
#include "shared/core/whisper/crew/port_lanes.h"

#include <utility>

namespace vn::whisper {

// Posts pieces to the worker's port. keepPending_ gets the promise before the post, so it is held
// by the time an answer can arrive.
PortLanes::PortLanes(worker::MessagePort<EngineInput> port, KeepPending keepPending)
    : port_(std::move(port)), keepPending_(std::move(keepPending)) {}

async::Promise<PieceAnswer> PortLanes::send(const PieceRequest& request) {
  const async::Promise<PieceAnswer> answer;
  keepPending_(answer);
  port_.post(request.withTicket(0));
  return answer;
}

}  // namespace vn::whisper
