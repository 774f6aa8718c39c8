// A stand-in for libvarnolet.so with the same vn_* exports, for tests of the
// crew and its lanes. It loads no model: contexts and states are tokens it
// counts, and what a call does comes from the fake_bridge_* controls below.
//
// A transcription's behaviour comes from its first sample:
//   0  the words of the "words" text ("a|b|c"), word i at i*100..i*100+80 ms,
//      after "pieceMs" of work when set (ended early by fake_bridge_release());
//      real audio (first sample below 1) is keyed by its loudness: the
//      "words@<n>" text, n = round(10 × the largest magnitude), when set,
//      with word i at i*"wordStepMs" (default 100) ms, after "pieceMs@<n>"
//      of work instead when that is set; while the number "fail@<n>" is
//      above 0 such a window fails as 4 does, counting it down; with
//      "cancelEndsWork" set, cancelling its progress cell ends that work
//      early, answered as 2 answers
//   1  the engine throws (code -100)
//   2  runs until its progress cell is cancelled (or everything is released)
//   3  never returns until fake_bridge_release()
//   4  fails with code 7, "bad audio"
// Built with VN_FAKE_WITHOUT_INIT_SHARED it lacks vn_whisper_init_shared.
#include "bridge/varnolet.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Answers the bridge's C calls from one shared Fake record, guarded by one mutex. Tests write
// numbers and texts into it through the controls; the bridge calls read them to decide what to do,
// and write back counts and last arguments for the tests to read. Calls that are told to hang wait
// on one condition variable until a setting changes, their progress cell is cancelled or
// everything is released. Contexts and states are looked up in the sets of live objects before
// use, so a stale pointer is refused and not followed.
#define FAKE_API extern "C" __attribute__((visibility("default")))

struct VnContext {
  int id;
};
// Remembers its context, so that a transcription with a foreign state, or freeing a context whose
// states are alive, can be refused.
struct VnState {
  VnContext* context;
};
// Each word's text points into texts, so texts must not change once those pointers are set.
struct VnResult {
  int32_t code = 0;
  std::string message;
  std::vector<std::string> texts;
  std::vector<VnWord> words;
};

namespace {

// An empty text gives no words at all, but an empty part between bars is kept: "a||b" gives three
// entries.
std::vector<std::string> split(const std::string& all) {
  std::vector<std::string> out;
  if (all.empty()) return out;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = all.find('|', start);
    out.push_back(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return out;
    start = bar + 1;
  }
}

// The members take no lock themselves; callers hold the mutex. Once set, released stays set until
// the next reset, so later calls are not held either.
struct Fake {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::map<std::string, long long> numbers;
  std::map<std::string, std::string> texts;
  std::set<VnContext*> contexts;
  std::set<VnState*> states;
  std::vector<std::string> crumbs;
  std::vector<std::string> threadNames;
  std::vector<std::string> freedStates;
  // Not set back by reset, so ids go on rising from one test to the next.
  int nextContext = 1;

  // Creates a missing key as 0 so that it can be counted up, while get leaves the map as it is.
  // Both read an unset number as 0.
  long long& n(const std::string& key) { return numbers[key]; }
  long long get(const std::string& key) const {
    const auto it = numbers.find(key);
    return it == numbers.end() ? 0 : it->second;
  }
  void reset() {
    released = false;
    numbers.clear();
    texts.clear();
    crumbs.clear();
    threadNames.clear();
    freedStates.clear();
    // Called between tests, once every lane has ended: what an earlier test
    // left loaded is dropped, so each test counts its own objects.
    for (VnState* state : states) delete state;
    for (VnContext* context : contexts) delete context;
    states.clear();
    contexts.clear();
    // -1 means no limit and no hold. The usual 0 of an unset number would allow no state at all
    // and hold the very first call.
    numbers["statesAllowed"] = -1;
    numbers["holdStatesFrom"] = -1;
    numbers["gpuFree"] = 0;
    numbers["gpuTotal"] = 0;
  }
  // Only the cards are named here; callers add the CPU as device 0.
  std::vector<std::string> deviceNames() { return split(texts["devices"]); }
};

// The object is never deleted, so a thread still inside a call at process exit does not meet a
// destroyed mutex. The first reset needs no lock, as no other thread can reach the object yet.
Fake& fake() {
  static Fake* f = [] {
    auto* made = new Fake;
    made->reset();
    return made;
  }();
  return *f;
}

std::string threadName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// Every line ends in a newline, the last one too, and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

VnContext* load(const char* path, int32_t gpu, int32_t dtw, int32_t device) {
  Fake& f = fake();
  std::unique_lock lock(f.mutex);
  ++f.n("loads");
  f.texts["lastModelPath"] = path ? path : "";
  f.n("lastGpu") = gpu;
  f.n("lastDtw") = dtw;
  f.n("lastGpuDevice") = device;
  // Counted and announced before the wait, so a test can tell that a load has reached this point.
  ++f.n("loadsWaiting");
  f.changed.notify_all();
  // Load mode 2 holds the load until it is released or the mode changes. The lock is given up
  // while waiting, so the controls still work.
  f.changed.wait(lock, [&] { return f.get("loadMode") != 2 || f.released; });
  --f.n("loadsWaiting");
  // Read after the wait: a load held by mode 2 can be made to fail by setting mode 1.
  if (f.get("loadMode") == 1) return nullptr;
  auto* context = new VnContext{f.nextContext++};
  f.contexts.insert(context);
  return context;
}

// Each live state takes stateBytes off the free memory: 5 GiB with two states of 1 GiB leaves 3
// GiB. The result can fall below zero, so callers cut it to 0 before turning it into an unsigned
// size. The caller holds the mutex.
long long gpuFreeLocked(Fake& f) {
  return f.get("gpuFree") - static_cast<long long>(f.states.size()) * f.get("stateBytes");
}

}  // namespace

// ---- controls ----

FAKE_API void fake_bridge_reset() {
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  f.reset();
  f.changed.notify_all();
}

FAKE_API void fake_bridge_set(const char* key, long long value) {
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  f.n(key) = value;
  // Held calls look at these numbers in their wait conditions, so each change has to wake them.
  f.changed.notify_all();
}

FAKE_API long long fake_bridge_get(const char* key) {
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  // The two live counts come from the sets themselves, so a value set under these names is never
  // read.
  if (std::strcmp(key, "contextsLive") == 0) return static_cast<long long>(f.contexts.size());
  if (std::strcmp(key, "statesLive") == 0) return static_cast<long long>(f.states.size());
  return f.get(key);
}

FAKE_API void fake_bridge_set_text(const char* key, const char* text) {
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  f.texts[key] = text ? text : "";
}

// Copies the text `key` ("crumbs", "threadNames" and "freedStates" are lines)
// into `buffer`; answers its full length.
FAKE_API int fake_bridge_text(const char* key, char* buffer, int size) {
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  std::string text;
  if (std::strcmp(key, "crumbs") == 0) {
    text = joined(f.crumbs);
  } else if (std::strcmp(key, "threadNames") == 0) {
    text = joined(f.threadNames);
  } else if (std::strcmp(key, "freedStates") == 0) {
    text = joined(f.freedStates);
  } else {
    text = f.texts[key];
  }
  // At most size - 1 bytes are copied, to leave room for the closing zero. "abc" into 3 bytes
  // gives "ab" and the answer 3, which tells the caller that 4 are needed. A null buffer only asks
  // for the length.
  if (buffer && size > 0) {
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(text.size());
}

// Lets every held call go on.
FAKE_API void fake_bridge_release() {
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  f.released = true;
  f.changed.notify_all();
}

// ---- contexts and states ----

VN_API VnContext* vn_whisper_init(const char* modelPath, int32_t useGpu) { return load(modelPath, useGpu, 0, 0); }

VN_API VnContext* vn_whisper_init_ex(const char* modelPath, int32_t useGpu, int32_t dtw, int32_t gpuDevice) {
  return load(modelPath, useGpu, dtw, gpuDevice);
}

#ifndef VN_FAKE_WITHOUT_INIT_SHARED
// The fake treats shared contexts like the others, and vn_state_new accepts either kind.
VN_API VnContext* vn_whisper_init_shared(const char* modelPath, int32_t useGpu, int32_t dtw, int32_t gpuDevice) {
  return load(modelPath, useGpu, dtw, gpuDevice);
}
#endif

VN_API VnState* vn_state_new(VnContext* ctx) {
  Fake& f = fake();
  std::unique_lock lock(f.mutex);
  // Calls are numbered from 0 on arrival, before any wait. With holdStatesFrom at 1 the first call
  // passes and the second is held.
  const long long call = f.n("stateCalls")++;
  ++f.n("statesWaiting");
  f.changed.notify_all();
  f.changed.wait(lock, [&] {
    const long long from = f.get("holdStatesFrom");
    return from < 0 || call < from || f.released;
  });
  --f.n("statesWaiting");
  const long long allowed = f.get("statesAllowed");
  // The limit is compared with the states ever made, not those alive, so freeing one makes no
  // room: with 2 allowed, the third call fails either way.
  if (!ctx || !f.contexts.count(ctx) || (allowed >= 0 && f.get("statesMade") >= allowed)) return nullptr;
  ++f.n("statesMade");
  auto* state = new VnState{ctx};
  f.states.insert(state);
  return state;
}

VN_API void vn_state_free(VnState* state) {
  if (!state) return;
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  // Erasing finds nothing for an unknown or already freed state. It is then counted and left
  // alone, since its memory may be gone.
  if (!f.states.erase(state)) {
    ++f.n("stateFreeRefused");
    return;
  }
  ++f.n("statesFreed");
  // The address is kept as a decimal number, in the order of the frees. A later state may get the
  // same address again.
  f.freedStates.push_back(std::to_string(reinterpret_cast<std::uintptr_t>(state)));
  delete state;
}

VN_API void vn_whisper_free(VnContext* ctx) {
  if (!ctx) return;
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  const bool statesAlive = std::any_of(f.states.begin(), f.states.end(), [ctx](VnState* s) { return s->context == ctx; });
  // A refused free leaves the context live, so a wrong order of frees shows both in freeRefused
  // and in contextsLive. An unknown or already freed context is refused too.
  if (statesAlive || !f.contexts.count(ctx)) {
    ++f.n("freeRefused");
    return;
  }
  f.contexts.erase(ctx);
  ++f.n("contextsFreed");
  delete ctx;
}

// ---- transcription and results ----

namespace {

// Works in two locked steps: the first records the call and picks a command from the samples, the
// second carries the command out. Waits in the second step give up the lock, so several lanes can
// be inside at once. The caller owns the result, also on an error.
VnResult* transcribe(VnContext* ctx, VnState* state, const float* samples, int32_t count, const char* language,
                     int32_t threads, int32_t keepTags, VnProgress* progress) {
  Fake& f = fake();
  auto* result = new VnResult;
  int command = 0;
  std::string wordsText;
  long long workMs = 0;
  {
    std::lock_guard lock(f.mutex);
    ++f.n("transcribeCalls");
    f.n("lastThreads") = threads;
    f.n("lastKeepTags") = keepTags;
    f.n("lastSampleCount") = count;
    f.texts["lastLanguage"] = language ? language : "";
    // The highest number of calls inside at the same moment, held ones included. Each way out must
    // therefore count running down again.
    f.n("maxRunning") = std::max(f.get("maxRunning"), ++f.n("running"));
    if (!f.contexts.count(ctx) || (state && (!f.states.count(state) || state->context != ctx))) {
      --f.n("running");
      result->code = -1;
      result->message = "invalid arguments";
      return result;
    }
    // The cast cuts towards zero, so real audio such as 0.9 or -0.5 becomes command 0, as an empty
    // piece does.
    command = count > 0 ? static_cast<int>(samples[0]) : 0;
    float peak = 0;
    for (int32_t i = 0; i < count; ++i) peak = std::max(peak, samples[i] < 0 ? -samples[i] : samples[i]);
    // The loudest sample of the whole piece makes the key: a peak of 0.37 gives 3.7 + 0.5, cut to
    // 4, so "words@4".
    const std::string keyed = "words@" + std::to_string(static_cast<int>(peak * 10 + 0.5f));
    // A keyed text that was set to nothing still counts as set, so such a window yields no words
    // instead of the general ones.
    wordsText = f.texts.count(keyed) ? f.texts[keyed] : f.texts["words"];
    const std::string failKey = "fail@" + keyed.substr(6);
    // Only a value above 0 overrides pieceMs, so "pieceMs@4" at 0 does not switch the work off for
    // that loudness.
    workMs = f.get("pieceMs@" + keyed.substr(6)) > 0 ? f.get("pieceMs@" + keyed.substr(6)) : f.get("pieceMs");
    // With "fail@4" at 2, the first two windows of that loudness fail and the third succeeds. The
    // countdown runs under the lock, so two lanes cannot use up the same failure.
    if (command == 0 && f.get(failKey) > 0) {
      --f.n(failKey);
      command = 4;
    }
    f.changed.notify_all();
  }
  if (progress) progress->percent = 50;
  std::unique_lock lock(f.mutex);
  if (command == 2) {
    ++f.n("piecesWaiting");
    f.changed.notify_all();
    // Cancelling only sets a flag in the cell and wakes nobody, so the flag is looked at every 2
    // ms. It is read atomically because the writer does not take the mutex.
    while (!f.released && !(progress && __atomic_load_n(&progress->cancel, __ATOMIC_SEQ_CST))) {
      f.changed.wait_for(lock, std::chrono::milliseconds(2));
    }
    --f.n("piecesWaiting");
    result->code = 1;
    result->message = "aborted";
  } else if (command == 3) {
    ++f.n("piecesWaiting");
    f.changed.notify_all();
    // The progress cell is left out of this condition on purpose of command 3: a cancel does not
    // end the call, only a release does.
    f.changed.wait(lock, [&] { return f.released; });
    --f.n("piecesWaiting");
    result->code = 1;
    result->message = "aborted";
  } else if (command == 1) {
    result->code = VN_ERR_EXCEPTION;
    result->message = "the engine threw";
  } else if (command == 4) {
    result->code = 7;
    result->message = "bad audio";
  } else {
    const auto cancelled = [progress] { return progress && __atomic_load_n(&progress->cancel, __ATOMIC_SEQ_CST); };
    if (workMs > 0 && f.get("cancelEndsWork") > 0) {
      // The deadline is fixed once, because wake-ups for other changes would otherwise stretch the
      // work.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(workMs);
      while (!f.released && !cancelled() && std::chrono::steady_clock::now() < until) {
        f.changed.wait_for(lock, std::chrono::milliseconds(2));
      }
    } else if (workMs > 0) {
      // Without cancelEndsWork a cancel goes unnoticed here: the work takes its full time unless
      // released, and then answers its words.
      f.changed.wait_for(lock, std::chrono::milliseconds(workMs), [&] { return f.released; });
    }
    // A release wins over a cancel, so released work still answers its words. This early return
    // has to count running down itself.
    if (workMs > 0 && f.get("cancelEndsWork") > 0 && cancelled() && !f.released) {
      --f.n("running");
      f.changed.notify_all();
      result->code = 1;
      result->message = "aborted";
      return result;
    }
    result->texts = split(wordsText);
    // With the default step word 2 lies at 200..280 ms; with a step of 1000 it lies at 2000..2080.
    const long long step = f.get("wordStepMs") > 0 ? f.get("wordStepMs") : 100;
    for (std::size_t i = 0; i < result->texts.size(); ++i) {
      const auto at = static_cast<int64_t>(i) * step;
      result->words.push_back({at, at + 80, 0.5f, nullptr});
    }
    // The pointers are set once texts is complete, and stay good until vn_result_free.
    for (std::size_t i = 0; i < result->words.size(); ++i) result->words[i].text = result->texts[i].c_str();
  }
  --f.n("running");
  f.changed.notify_all();
  return result;
}

}  // namespace

VN_API VnResult* vn_whisper_transcribe(VnContext* ctx, const float* samples, int32_t count, const char* language,
                                       int32_t threads, int32_t keepTags, VnProgress* progress) {
  return transcribe(ctx, nullptr, samples, count, language, threads, keepTags, progress);
}

VN_API VnResult* vn_whisper_transcribe_with_state(VnContext* ctx, VnState* state, const float* samples, int32_t count,
                                                  const char* language, int32_t threads, int32_t keepTags,
                                                  VnProgress* progress) {
  return transcribe(ctx, state, samples, count, language, threads, keepTags, progress);
}

VN_API int32_t vn_result_word_count(const VnResult* result) {
  return result ? static_cast<int32_t>(result->words.size()) : 0;
}

// The word belongs to the result and must be copied before the result is freed. An index outside
// the list gives null.
VN_API const VnWord* vn_result_word_at(const VnResult* result, int32_t index) {
  if (!result || index < 0 || index >= static_cast<int32_t>(result->words.size())) return nullptr;
  return &result->words[static_cast<std::size_t>(index)];
}

// A null result has a code of its own, so it cannot be taken for the 0 of a success.
VN_API int32_t vn_result_error_code(const VnResult* result) { return result ? result->code : VN_ERR_NULL_RESULT; }

VN_API const char* vn_result_error_msg(const VnResult* result) { return result ? result->message.c_str() : "null result"; }

VN_API void vn_result_free(VnResult* result) {
  if (!result) return;
  // The texts are overwritten first, so a reader that kept a pointer sees
  // garbage in a test instead of the right word by luck.
  for (auto& text : result->texts) std::fill(text.begin(), text.end(), '#');
  std::fill(result->message.begin(), result->message.end(), '#');
  {
    // Only the counter needs the lock; the result itself belongs to the caller who is giving it
    // back.
    Fake& f = fake();
    std::lock_guard lock(f.mutex);
    ++f.n("resultsFreed");
  }
  delete result;
}

VN_API VnProgress* vn_progress_new(void) { return new VnProgress{0, 0}; }

VN_API int32_t vn_progress_get(const VnProgress* progress) {
  return progress ? __atomic_load_n(&progress->percent, __ATOMIC_SEQ_CST) : 0;
}

// Takes no lock, so it does not wait for a running transcription. Nothing here clears the flag
// again: a cancelled cell stays cancelled.
VN_API void vn_progress_cancel(VnProgress* progress) {
  if (progress) __atomic_store_n(&progress->cancel, 1, __ATOMIC_SEQ_CST);
}

VN_API void vn_progress_free(VnProgress* progress) { delete progress; }

// ---- back ends and devices ----

VN_API int32_t vn_backends_load(int32_t vulkan, int32_t vkDevice) {
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  ++f.n("backendsLoads");
  f.n("lastVulkan") = vulkan;
  f.n("lastVkDevice") = vkDevice;
  // Keeps the calling thread's name, so a test can check where the back ends were loaded.
  f.threadNames.push_back(threadName());
  // The CPU counts as one device: "Card A|Card B" gives 3.
  return 1 + static_cast<int32_t>(f.deviceNames().size());
}

VN_API int32_t vn_backend_device_count(void) {
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  return 1 + static_cast<int32_t>(f.deviceNames().size());
}

VN_API int32_t vn_backend_device_info(int32_t index, char* name, int32_t nameSize, char* desc, int32_t descSize,
                                      int32_t* type, size_t* freeBytes, size_t* totalBytes) {
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  const auto cards = f.deviceNames();
  // Index 0 is the CPU and the cards follow from 1, so an index equal to the number of cards is
  // still valid. Index 1 is named Vulkan0.
  if (index < 0 || index > static_cast<int32_t>(cards.size())) return 0;
  const std::string n = index == 0 ? "CPU" : "Vulkan" + std::to_string(index - 1);
  const std::string d = index == 0 ? "Fake CPU" : cards[static_cast<std::size_t>(index - 1)];
  std::snprintf(name, static_cast<std::size_t>(nameSize), "%s", n.c_str());
  std::snprintf(desc, static_cast<std::size_t>(descSize), "%s", d.c_str());
  *type = index == 0 ? 0 : 1;
  *freeBytes = index == 0 ? 0 : static_cast<size_t>(std::max(gpuFreeLocked(f), 0LL));
  *totalBytes = index == 0 ? 0 : static_cast<size_t>(f.get("gpuTotal"));
  return 1;
}

VN_API int32_t vn_backends_visible_vk(void) { return -1; }

// The ordinal counts cards only, so ordinal 0 is device index 1 above. Both sizes are set to 0
// first, so a refused ordinal leaves no old value behind. A known card answers 1 even when its
// total was never set and reads 0.
VN_API int32_t vn_gpu_memory(int32_t ordinal, size_t* freeBytes, size_t* totalBytes) {
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  if (freeBytes) *freeBytes = 0;
  if (totalBytes) *totalBytes = 0;
  if (ordinal < 0 || ordinal >= static_cast<int32_t>(f.deviceNames().size())) return 0;
  if (freeBytes) *freeBytes = static_cast<size_t>(std::max(gpuFreeLocked(f), 0LL));
  if (totalBytes) *totalBytes = static_cast<size_t>(f.get("gpuTotal"));
  return 1;
}

// ---- crash guard ----

VN_API int32_t vn_crash_guard_install(const char* folder, const char* /*tag*/) { return folder && folder[0] ? 1 : 0; }

VN_API void vn_crash_guard_log(const char* text) {
  if (!text) return;
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  // The text is copied, so the caller may drop its own at once.
  f.crumbs.emplace_back(text);
}

// Only notes the kind that was asked for; the test process goes on running.
VN_API void vn_crash_guard_test_crash(int32_t kind) {
  Fake& f = fake();
  std::lock_guard lock(f.mutex);
  f.n("testCrashKind") = kind;
}
