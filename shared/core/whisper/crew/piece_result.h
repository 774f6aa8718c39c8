// The steps of one piece that the crew's lanes and the single engine worker
// share: the begin breadcrumb, reading a transcription result into the
// piece's answer, and the answer of a piece whose handling threw.
#pragma once

#include "bridge/varnolet.h"
#include "shared/core/whisper/crew/crew_messages.h"

#include <QString>

#include <cstdint>
#include <exception>

namespace vn::whisper {

// "chunk N begin start=…ms samples=…" + `who`.
void pieceBeginCrumb(const PieceRequest& request, const QString& who);

struct PieceResult {
  PieceAnswer answer;
  std::int32_t code = 0;  // the bridge's error code; 0 when the words were read
};

// Takes `result` and frees it on every path: on an error code the answer
// carries the bridge's message, otherwise the window's words (with the end
// breadcrumb "chunk N end words=…" + `who`).
PieceResult takePieceResult(VnResult* result, const PieceRequest& request, const QString& who);

// The answer of a piece whose handling threw: the error's text, a line
// break, and its type.
PieceAnswer thrownPiece(const PieceRequest& request, std::exception_ptr error);

}  // namespace vn::whisper
