// The process-wide registry that pairs whisper contexts with the states made on them.
#pragma once

#include <cstdint>

namespace vn::bridge {

// What a transcription call learns from checking its context and state.
struct PairCheck {
  const char* error = nullptr;  // null when the pair may run
  bool dtw = false;
};

// Outcome of asking to free a handle.
struct FreeDecision {
  bool allowed = false;
  int32_t liveStates = 0;  // the count that refused a context free
};

// One lock guards both maps and is held only for lookups and updates, never
// while whisper.cpp works. Entries hold no ownership.
namespace registry {

// Records a freshly loaded context; false when memory ran out.
bool addContext(const void* ctx, bool dtw, bool shared);

// Records a state on its context (creating the context's entry when missing)
// and counts it live; false when memory ran out.
bool addState(const void* state, const void* ctx);

// Forgets a known state and uncounts it; false when the state is unknown.
bool removeState(const void* state);

// Forgets a context unless states made on it are still alive.
FreeDecision removeContext(const void* ctx);

// Whether ctx and state (state may be null) form a pair that may transcribe.
PairCheck check(const void* ctx, const void* state);

}  // namespace registry
}  // namespace vn::bridge
