// Context and state registry behind the model handles.
#include "bridge/context_registry.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace vn::bridge::registry {
namespace {

struct ContextInfo {
  bool dtw = false;
  bool shared = false;
  // States made on this context and not yet freed; above 0, removeContext refuses.
  int32_t liveStates = 0;
};

struct Maps {
  std::mutex lock;
  std::unordered_map<const void*, ContextInfo> contexts;
  // Maps each state to the context it was made on.
  std::unordered_map<const void*, const void*> states;
};

// Never destroyed: handles may still be freed while the process exits.
Maps& maps() {
  static Maps* instance = new Maps;
  return *instance;
}

}  // namespace

bool addContext(const void* ctx, bool dtw, bool shared) {
  Maps& m = maps();
  std::lock_guard guard(m.lock);
  try {
    m.contexts[ctx] = ContextInfo{dtw, shared, 0};
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool addState(const void* state, const void* ctx) {
  Maps& m = maps();
  std::lock_guard guard(m.lock);
  try {
    m.states[state] = ctx;
    // A context loaded through vn_whisper_init has no entry, so operator[] makes one here with
    // both flags false; from then on its states are counted like others.
    m.contexts[ctx].liveStates += 1;
    return true;
  } catch (const std::bad_alloc&) {
    // The state may already be in the map when the context's entry cannot be made; taking it out
    // keeps a failed call without trace.
    m.states.erase(state);
    return false;
  }
}

bool removeState(const void* state) {
  Maps& m = maps();
  std::lock_guard guard(m.lock);
  const auto known = m.states.find(state);
  if (known == m.states.end()) return false;
  const auto ctx = m.contexts.find(known->second);
  if (ctx != m.contexts.end() && ctx->second.liveStates > 0) ctx->second.liveStates -= 1;
  m.states.erase(known);
  return true;
}

FreeDecision removeContext(const void* ctx) {
  Maps& m = maps();
  std::lock_guard guard(m.lock);
  const auto entry = m.contexts.find(ctx);
  // An unknown context may be freed too, since vn_whisper_init records none.
  if (entry == m.contexts.end()) return {true, 0};
  if (entry->second.liveStates > 0) return {false, entry->second.liveStates};
  m.contexts.erase(entry);
  return {true, 0};
}

PairCheck check(const void* ctx, const void* state) {
  Maps& m = maps();
  std::lock_guard guard(m.lock);
  PairCheck result;
  const auto entry = m.contexts.find(ctx);
  if (entry != m.contexts.end()) result.dtw = entry->second.dtw;
  // A null state asks to run on the context's own default state, which a shared context was loaded
  // without.
  if (state != nullptr) {
    const auto known = m.states.find(state);
    if (known == m.states.end() || known->second != ctx) {
      result.error = "invalid args: the state is not from this context";
    }
  } else if (entry != m.contexts.end() && entry->second.shared) {
    result.error = "invalid args: a shared context runs only on a state";
  }
  return result;
}

}  // namespace vn::bridge::registry
