// The messages between the engine crew and its lane workers. Only plain
// values cross: integers (native addresses among them), flags, texts, lists
// of these, a copy of a window's samples, and message ports.
#pragma once

#include "shared/core/util/worker/message_port.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace vn::whisper {

// Tells the engine that the card named `device` failed for `reason`.
using MarkCardUnhealthy = std::function<void(const QString& reason, const QString& device)>;

// Fixed for the life of a crew.
struct CrewSetup {
  QString modelPath;
  QString language;  // "auto" for the multilingual model, otherwise "en"
  bool gpu = false;
  int gpuOrdinal = -1;  // among the bridge's devices of types 1 and 2
  bool dtw = false;
  int pieces = 1;   // lanes wanted
  int threads = 0;  // per transcription call; 0 = the engine's default
  QString deviceName;  // the chosen card's description; empty when none

  bool operator==(const CrewSetup&) const = default;
};

// One window of a chapter.
struct PieceRequest {
  int chunk = 0;
  int startMs = 0;             // the window's start in the chapter
  std::vector<float> samples;  // 16 kHz mono
  qint64 progress = 0;         // address of the piece's VnProgress cell
  bool captionSounds = false;  // keep sound captions such as [Music]
  int ticket = 0;              // the crew numbers requests; 0 until then
  int threads = 0;             // 0 = the lane's default

  PieceRequest withTicket(int value) const {
    PieceRequest copy = *this;
    copy.ticket = value;
    return copy;
  }
};

// A word as a lane reports it: text, start and end in ms from the chapter's
// start, and the word's probability.
struct PieceWord {
  QString w;
  qint64 s = 0;
  qint64 e = 0;
  double c = 0;

  bool operator==(const PieceWord&) const = default;
};

struct PieceAnswer {
  int chunk = 0;
  std::vector<PieceWord> words;
  std::optional<QString> error;  // with an empty word list
  int ticket = 0;

  bool operator==(const PieceAnswer&) const = default;
};

// The lane has its state and is ready; free card bytes before and after the
// state was made, -1 when unknown.
struct CrewHello {
  qint64 contextAddr = 0;
  qint64 freeBefore = -1;
  qint64 freeAfter = -1;
  qint64 stateAddr = 0;

  bool operator==(const CrewHello&) const = default;
};

// Make a new decoding state.
struct CrewRenew {};

// The lane's state changed; 0 = it has none.
struct CrewState {
  qint64 stateAddr = 0;
};

// Free your state and end; the lead and the janitor also free `states` and,
// with `freeContext`, the shared context.
struct CrewClose {
  bool freeContext = false;
  std::vector<qint64> states;
};

// What the crew sends a lane.
using LaneInput = std::variant<PieceRequest, CrewRenew, CrewClose>;

// What a lane sends the crew: first its own port, then its hello or a start
// error text ("init_error:…", "state_error:…"), then answers and states.
using LaneOutput = std::variant<worker::MessagePort<LaneInput>, CrewHello, QString, PieceAnswer, CrewState>;

// The start argument of a lane worker: `contextAddr` 0 makes the lane the
// lead, `index` -1 the janitor.
struct CrewWorkerInit {
  CrewSetup setup;
  worker::MessagePort<LaneOutput> replyPort;
  qint64 contextAddr = 0;
  int index = 0;
};

// The function a lane worker runs on its own thread.
using LaneEntry = std::function<void(const CrewWorkerInit&)>;

}  // namespace vn::whisper
