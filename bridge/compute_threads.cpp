// Per-state ggml thread pools, kept in a map of their own beside the registry.
#include "bridge/compute_threads.h"

#include <ggml-backend.h>
#include <ggml.h>
#include <whisper.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace vn::bridge::pools {
namespace {

// ggml's hybrid wait between graphs: a worker spins poll * 128 Ki pause
// instructions for the next graph, then sleeps on the pool's condition.
// One level is about 3.6 ms of spinning on a current x86 server, longer than
// the gap between two decoder steps, so at any level above 0 a lane's workers
// never sleep inside a window and hold processors that other lanes or other
// programs need; ggml's default of 50 spins for about 180 ms after every
// graph. Sleeping at once costs a wake-up per graph; on a book run it was as
// fast as levels 1 and 4 and took the least processor time.
constexpr uint32_t kPollLevel = 0;

using NewFn = ggml_threadpool* (*)(ggml_threadpool_params*);
using FreeFn = void (*)(ggml_threadpool*);

// The pool functions live in the processor back end, which the bridge loads
// at run time, so they are looked up through its registry entry.
struct PoolFunctions {
  NewFn create = nullptr;
  FreeFn release = nullptr;
};

PoolFunctions poolFunctions() {
  ggml_backend_dev_t cpu = ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU);
  ggml_backend_reg_t reg = cpu ? ggml_backend_dev_backend_reg(cpu) : nullptr;
  if (reg == nullptr) return {};
  return {reinterpret_cast<NewFn>(ggml_backend_reg_get_proc_address(reg, "ggml_threadpool_new")),
          reinterpret_cast<FreeFn>(ggml_backend_reg_get_proc_address(reg, "ggml_threadpool_free"))};
}

struct Kept {
  Pool pool;
  int count = 0;
};

struct Book {
  std::mutex lock;
  std::unordered_map<const void*, Kept> byState;
};

// Never destroyed: states may still be freed while the process exits.
Book& book() {
  static Book* instance = new Book;
  return *instance;
}

}  // namespace

void PoolDeleter::operator()(ggml_threadpool* pool) const {
  if (pool != nullptr && release != nullptr) release(pool);
}

void keepFor(whisper_state* state, int count) {
  if (state == nullptr || count < 1) return;
  Book& b = book();
  {
    std::lock_guard guard(b.lock);
    const auto kept = b.byState.find(state);
    if (kept != b.byState.end() && kept->second.count == count) return;
  }
  const PoolFunctions functions = poolFunctions();
  if (functions.create == nullptr || functions.release == nullptr) return;
  ggml_threadpool_params params = ggml_threadpool_params_default(count);
  params.poll = kPollLevel;
  // The workers sleep until the first graph wakes them.
  params.paused = true;
  Pool fresh(functions.create(&params), PoolDeleter{functions.release});
  if (!fresh) return;
  whisper_state_set_threadpool(state, fresh.get());
  Pool old;
  try {
    std::lock_guard guard(b.lock);
    Kept& kept = b.byState[state];
    old = std::move(kept.pool);
    kept = Kept{std::move(fresh), count};
  } catch (...) {
    // Unrecorded, the pool could not be freed with the state: compute without it.
    whisper_state_set_threadpool(state, nullptr);
    return;
  }
  // The state's back end already points at the new pool, so the old one is idle.
}

Pool release(const void* state) {
  Book& b = book();
  std::lock_guard guard(b.lock);
  const auto kept = b.byState.find(state);
  if (kept == b.byState.end()) return {};
  Pool pool = std::move(kept->second.pool);
  b.byState.erase(kept);
  return pool;
}

}  // namespace vn::bridge::pools
