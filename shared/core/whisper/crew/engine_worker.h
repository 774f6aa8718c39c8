// engineWorker: the single engine worker, for a run without a crew. It loads
// the model with a state of its own and transcribes one piece at a time;
// the run talks to it through PortLanes.
//
// It runs on a thread of its own and holds the context and its language
// text. An error before the model is loaded (a missing bridge or export)
// escapes and ends the worker, after its port was sent.
#pragma once

#include "shared/core/whisper/crew/crew_messages.h"

#include <QString>

#include <variant>

namespace vn::whisper {

// What the run sends the worker: a piece (its thread count is not used) or
// the text kEngineClose.
using EngineInput = std::variant<PieceRequest, QString>;
// What the worker sends the run: first its own port, then "init_error:…" or
// the answers of its pieces (ticket 0).
using EngineOutput = std::variant<worker::MessagePort<EngineInput>, QString, PieceAnswer>;

inline constexpr const char* kEngineClose = "close";

struct EngineWorkerInit {
  QString modelPath;
  worker::MessagePort<EngineOutput> replyPort;
  QString language;  // "auto" for the multilingual model, otherwise "en"
  bool gpu = false;
  int vk = -1;  // the Vulkan index of the chosen card; -1 when none
  bool dtw = false;
};

void engineWorker(const EngineWorkerInit& init);

}  // namespace vn::whisper
