// desktopPieceWorker: the entry of every lane worker of the engine crew. The
// lead (contextAddr 0) loads the model as a shared context; a follower takes
// the lead's context by address; both make a decoding state of their own and
// transcribe one piece at a time. The janitor (index -1) only frees what its
// close message lists.
//
// It runs on the lane's own thread and holds the lane's native objects: the
// context (owned by the lead), its state, and its language text. An error
// before the hello (a missing bridge or export) escapes and ends the worker.
#pragma once

#include "shared/core/whisper/crew/crew_messages.h"

namespace vn::whisper {

void desktopPieceWorker(const CrewWorkerInit& init);

inline constexpr const char* kModelLoadFailedText = "init_error:model load failed — file corrupt or unsupported";
inline constexpr const char* kLeadStateFailedText = "init_error:the engine state did not start";
inline constexpr const char* kFollowerStateFailedText = "state_error:the engine state did not start";
inline constexpr const char* kNoEngineState = "no engine state";

}  // namespace vn::whisper
