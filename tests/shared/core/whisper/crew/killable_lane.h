// A real lane behind a proxy that can end its worker with an uncaught error:
// a lane lost in the middle of a run.
#pragma once

#include "shared/core/util/worker/message_port.h"
#include "shared/core/whisper/crew/crew_messages.h"
#include "shared/core/whisper/crew/desktop_piece_worker.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>

namespace vn::whisper::test {

// The lane entry whose worker ends ("killed") when it is sent a piece that
// `kills` picks. `kills` runs on the lanes' threads. The janitor (index -1)
// is never killed.
inline LaneEntry killableLane(std::function<bool(const PieceRequest&)> kills) {
  return [kills = std::move(kills)](const CrewWorkerInit& init) {
    if (init.index == -1) {
      desktopPieceWorker(init);
      return;
    }
    const auto fromCrew = worker::ReceivePort<LaneInput>::open();
    const auto fromLane = worker::ReceivePort<LaneOutput>::open();
    auto lanePort = std::make_shared<worker::MessagePort<LaneInput>>();
    const worker::MessagePort<LaneOutput> crew = init.replyPort;
    fromLane.listen([crew, fromCrew, fromLane, lanePort](const LaneOutput& message) {
      if (const auto* port = std::get_if<worker::MessagePort<LaneInput>>(&message)) {
        *lanePort = *port;
        crew.post(fromCrew.sendPort());
        return;
      }
      crew.post(message);
      if (std::holds_alternative<QString>(message)) {  // a failed start: the lane ends
        fromCrew.close();
        fromLane.close();
      }
    });
    fromCrew.listen([kills, lanePort, fromCrew, fromLane](const LaneInput& message) {
      const auto* request = std::get_if<PieceRequest>(&message);
      if (request && kills(*request)) throw std::runtime_error("killed");
      lanePort->post(message);
      if (std::holds_alternative<CrewClose>(message)) {
        fromCrew.close();
        fromLane.close();
      }
    });
    CrewWorkerInit inner = init;
    inner.replyPort = fromLane.sendPort();
    desktopPieceWorker(inner);
  };
}

}  // namespace vn::whisper::test
