// The compute threads each decoding state keeps from one transcription to the next.
#pragma once

#include <memory>

struct ggml_threadpool;
struct whisper_state;

namespace vn::bridge::pools {

// Frees a pool through the processor back end that made it.
struct PoolDeleter {
  void (*release)(ggml_threadpool*) = nullptr;
  void operator()(ggml_threadpool* pool) const;
};
using Pool = std::unique_ptr<ggml_threadpool, PoolDeleter>;

// Gives the state a pool of `count` threads unless it already has one of that
// size, so its graphs stop starting and joining threads of their own. Where
// the processor back end offers no pools (not loaded yet), or one cannot be
// recorded, the state computes as whisper.cpp does by default. Never throws.
// The state must not be transcribing on another thread meanwhile.
void keepFor(whisper_state* state, int count);

// Forgets the state's pool and hands it over; free the state before the pool
// (the state's back end still points at it). Null when it had none.
Pool release(const void* state);

}  // namespace vn::bridge::pools
