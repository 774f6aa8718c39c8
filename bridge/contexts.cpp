// Exports that load models, make decoding states and free both.
#include <whisper.h>

#include <cstdio>
#include <string>

#include "bridge/compute_threads.h"
#include "bridge/context_registry.h"
#include "bridge/crash_guard.h"
#include "bridge/export_guard.h"
#include "bridge/varnolet.h"

namespace vn::bridge {
namespace {

whisper_context* asWhisper(VnContext* ctx) { return reinterpret_cast<whisper_context*>(ctx); }
whisper_state* asWhisper(VnState* state) { return reinterpret_cast<whisper_state*>(state); }

whisper_context_params contextParams(int32_t useGpu, int32_t dtw, int32_t gpuDevice) {
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = useGpu != 0;
  params.gpu_device = gpuDevice < 0 ? 0 : gpuDevice;
  // whisper.cpp cannot take DTW timestamps with flash attention on, so it is switched off. The
  // preset selects the alignment heads of large-v3-turbo, whichever model the path names.
  if (dtw != 0) {
    params.flash_attn = false;
    params.dtw_token_timestamps = true;
    params.dtw_aheads_preset = WHISPER_AHEADS_LARGE_V3_TURBO;
  }
  return params;
}

VnContext* loadRegistered(const char* modelPath, int32_t useGpu, int32_t dtw, int32_t gpuDevice, bool shared) {
  if (modelPath == nullptr) return nullptr;
  prepareThreadForCrashes();
  const whisper_context_params params = contextParams(useGpu, dtw, gpuDevice);
  // The shared form leaves out the state that whisper.cpp otherwise makes with the context;
  // registry::check then refuses a transcription that brings no state.
  whisper_context* ctx = shared ? whisper_init_from_file_with_params_no_state(modelPath, params)
                                : whisper_init_from_file_with_params(modelPath, params);
  if (ctx == nullptr) return nullptr;
  if (!registry::addContext(ctx, dtw != 0, shared)) {
    whisper_free(ctx);
    return nullptr;
  }
  return reinterpret_cast<VnContext*>(ctx);
}

// A lifecycle mistake of the caller: said on standard error and kept in the crash log.
void refuse(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  crashLog("CRUMB", text.c_str());
}

}  // namespace
}  // namespace vn::bridge

using namespace vn::bridge;

extern "C" {

// Leaves the context unrecorded: check sees no flags for it, and vn_whisper_free frees it as an
// unknown context unless states were made on it.
VN_API VnContext* vn_whisper_init(const char* modelPath, int32_t useGpu) {
  return orFallback<VnContext*>(nullptr, [&]() -> VnContext* {
    if (modelPath == nullptr) return nullptr;
    prepareThreadForCrashes();
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = useGpu != 0;
    return reinterpret_cast<VnContext*>(whisper_init_from_file_with_params(modelPath, params));
  });
}

VN_API VnContext* vn_whisper_init_ex(const char* modelPath, int32_t useGpu, int32_t dtw, int32_t gpuDevice) {
  return orFallback<VnContext*>(nullptr, [&] { return loadRegistered(modelPath, useGpu, dtw, gpuDevice, false); });
}

VN_API VnContext* vn_whisper_init_shared(const char* modelPath, int32_t useGpu, int32_t dtw, int32_t gpuDevice) {
  return orFallback<VnContext*>(nullptr, [&] { return loadRegistered(modelPath, useGpu, dtw, gpuDevice, true); });
}

VN_API VnState* vn_state_new(VnContext* ctx) {
  return orFallback<VnState*>(nullptr, [&]() -> VnState* {
    if (ctx == nullptr) return nullptr;
    prepareThreadForCrashes();
    whisper_state* state = whisper_init_state(asWhisper(ctx));
    if (state == nullptr) return nullptr;
    // vn_state_free refuses states it does not know, so an unrecorded one could never be freed
    // through the exports.
    if (!registry::addState(state, ctx)) {
      whisper_free_state(state);
      return nullptr;
    }
    return reinterpret_cast<VnState*>(state);
  });
}

VN_API void vn_state_free(VnState* state) {
  if (state == nullptr) return;
  swallowing([&] {
    // Removing the entry comes first and decides: a second call with the same pointer finds
    // nothing and stops before whisper.cpp touches freed memory, as long as no new state has taken
    // that address.
    if (!registry::removeState(state)) {
      refuse("vn_state_free refused: unknown state");
      return;
    }
    // Out of the books first, so a state made at this address meanwhile never
    // finds it; freed only after the state, whose back end still points at it.
    const pools::Pool pool = pools::release(state);
    // The pool is a local of this block, so its deleter runs after this call, when the block ends.
    whisper_free_state(asWhisper(state));
  });
}

VN_API void vn_whisper_free(VnContext* ctx) {
  if (ctx == nullptr) return;
  swallowing([&] {
    // The entry goes before the memory does, so a context loaded meanwhile at the same address
    // cannot lose its own entry. With two live states nothing is removed or freed, and the caller
    // can try again once both are gone.
    const FreeDecision decision = registry::removeContext(ctx);
    if (!decision.allowed) {
      refuse("vn_whisper_free refused: " + std::to_string(decision.liveStates) + " states still alive");
      return;
    }
    whisper_free(asWhisper(ctx));
  });
}

}  // extern "C"
