// Transcription exports and the result records they return.
#include <whisper.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "bridge/compute_threads.h"
#include "bridge/context_registry.h"
#include "bridge/crash_guard.h"
#include "bridge/varnolet.h"
#include "bridge/word_assembly.h"

// The record behind the opaque VnResult handle.
struct VnResult {
  // Parallel to texts: entry i of both lists describes the same word. A failed result leaves both
  // empty.
  std::vector<VnWord> words;
  std::vector<std::string> texts;  // one per word; VnWord::text points into these
  // Holds VN_OK, one of the bridge's own error codes, or the nonzero return value of whisper
  // itself.
  int32_t code = VN_OK;
  char message[256] = "";
};

// Callers may read these records by offset, so a change of field order, size or padding stops the
// build here.
static_assert(sizeof(VnWord) == 32 && offsetof(VnWord, startMs) == 0 && offsetof(VnWord, endMs) == 8 &&
              offsetof(VnWord, prob) == 16 && offsetof(VnWord, text) == 24);
static_assert(sizeof(VnProgress) == 8 && offsetof(VnProgress, percent) == 0 && offsetof(VnProgress, cancel) == 4);

namespace vn::bridge {
namespace {

constexpr int32_t kDefaultThreads = 4;
constexpr const char* kDefaultLanguage = "en";
// Both limits leave out the terminator; the buffers that use them add one byte.
constexpr size_t kRunMessageMax = 63;
constexpr size_t kExceptionMessageMax = 199;

// The opaque handles are the whisper pointers themselves, so a cast converts them and null stays
// null.
whisper_context* whisperOf(VnContext* ctx) { return reinterpret_cast<whisper_context*>(ctx); }
whisper_state* whisperOf(VnState* state) { return reinterpret_cast<whisper_state*>(state); }

// The cell is a plain struct, and atomic_ref makes access to its fields atomic. One thread can
// thus poll percent or set cancel while another is inside a run.
std::atomic_ref<int32_t> percentOf(VnProgress* cell) { return std::atomic_ref<int32_t>(cell->percent); }
std::atomic_ref<int32_t> cancelOf(VnProgress* cell) { return std::atomic_ref<int32_t>(cell->cancel); }

// Answers null when even the record cannot be allocated; vn_result_error_code then reports
// VN_ERR_NULL_RESULT. A message longer than 255 bytes is cut.
VnResult* failure(int32_t code, const char* message) {
  auto* result = new (std::nothrow) VnResult;
  if (result == nullptr) return nullptr;
  result->code = code;
  std::snprintf(result->message, sizeof result->message, "%s", message);
  return result;
}

// The parameters keep the language and progress pointers without copying what they point to, so
// both must stay valid until the run ends. A null or empty language becomes "en", and a thread
// count of 0 or less becomes 4.
whisper_full_params runParams(const char* language, int32_t threads, int32_t keepTags, VnProgress* progress) {
  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.n_threads = threads > 0 ? threads : kDefaultThreads;
  params.translate = false;
  params.no_context = true;
  params.no_timestamps = false;
  params.single_segment = false;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  params.token_timestamps = true;
  params.thold_pt = 0.01f;
  params.language = language != nullptr && language[0] != '\0' ? language : kDefaultLanguage;
  params.suppress_blank = true;
  params.suppress_nst = keepTags == 0;
  // Without a cell no callbacks are installed, so the run can be neither watched nor cancelled.
  // The lambdas capture nothing because whisper takes plain function pointers; the cell reaches
  // them as user data.
  if (progress != nullptr) {
    params.progress_callback = [](whisper_context*, whisper_state*, int percent, void* cell) {
      percentOf(static_cast<VnProgress*>(cell)).exchange(percent);
    };
    params.progress_callback_user_data = progress;
    // The two cancel callbacks have opposite senses: this one answers true to go on, while
    // abort_callback answers true to stop. With cancel at 1 they give false and true.
    params.encoder_begin_callback = [](whisper_context*, whisper_state*, void* cell) {
      return cancelOf(static_cast<VnProgress*>(cell)).load() == 0;
    };
    params.encoder_begin_callback_user_data = progress;
    params.abort_callback = [](void* cell) { return cancelOf(static_cast<VnProgress*>(cell)).load() != 0; };
    params.abort_callback_user_data = progress;
  }
  return params;
}

// Segments and tokens of the finished run, from the state when there is one.
std::vector<TokenSegment> readTokens(whisper_context* ctx, whisper_state* state) {
  const int segments = state ? whisper_full_n_segments_from_state(state) : whisper_full_n_segments(ctx);
  // A negative count is treated as zero, since converting it to size_t would ask for an enormous
  // list.
  std::vector<TokenSegment> out(static_cast<size_t>(segments > 0 ? segments : 0));
  for (int s = 0; s < segments; ++s) {
    const int tokens = state ? whisper_full_n_tokens_from_state(state, s) : whisper_full_n_tokens(ctx, s);
    TokenSegment& segment = out[static_cast<size_t>(s)];
    segment.reserve(static_cast<size_t>(tokens > 0 ? tokens : 0));
    for (int t = 0; t < tokens; ++t) {
      const whisper_token_data data =
          state ? whisper_full_get_token_data_from_state(state, s, t) : whisper_full_get_token_data(ctx, s, t);
      const char* text =
          state ? whisper_full_get_token_text_from_state(ctx, state, s, t) : whisper_full_get_token_text(ctx, s, t);
      segment.push_back(TokenTiming{text, data.t0, data.t1, data.t_dtw, data.p});
    }
  }
  return out;
}

// Works in two passes: the first moves the texts into the record with null word pointers, the
// second fills the pointers in. A short string can keep its characters inside the string object,
// so a pointer taken before the list moved could dangle.
VnResult* successWith(std::vector<AssembledWord> words) {
  auto* result = new (std::nothrow) VnResult;
  if (result == nullptr) return nullptr;
  try {
    result->words.reserve(words.size());
    result->texts.reserve(words.size());
    for (AssembledWord& word : words) {
      result->words.push_back(VnWord{word.startMs, word.endMs, word.prob, nullptr});
      result->texts.push_back(std::move(word.text));
    }
  } catch (...) {
    // The half-built record is released before the exception travels on to guardedTranscribe,
    // which turns it into an error result.
    delete result;
    throw;
  }
  // Pointers are taken only now that the text list no longer grows.
  for (size_t i = 0; i < result->words.size(); ++i) result->words[i].text = result->texts[i].c_str();
  return result;
}

// A null state means the context's own state is used, both for the run and for reading the tokens.
// The cheap argument checks and the registry check come before whisper touches either handle.
VnResult* transcribe(VnContext* ctx, VnState* state, const float* samples, int32_t count, const char* language,
                     int32_t threads, int32_t keepTags, VnProgress* progress) {
  if (ctx == nullptr || samples == nullptr || count <= 0) return failure(VN_ERR_INVALID_ARGS, "invalid args");
  const PairCheck pair = registry::check(ctx, state);
  if (pair.error != nullptr) return failure(VN_ERR_INVALID_ARGS, pair.error);
  prepareThreadForCrashes();
  const whisper_full_params params = runParams(language, threads, keepTags, progress);
  // Takes the count from params, not from the argument, so a request for 0 threads is passed on as
  // the default 4.
  if (state != nullptr) pools::keepFor(whisperOf(state), params.n_threads);
  const int rc = state ? whisper_full_with_state(whisperOf(ctx), whisperOf(state), params, samples, count)
                       : whisper_full(whisperOf(ctx), params, samples, count);
  // The return value becomes the result's code unchanged, and the message names the call that gave
  // it, such as "whisper_full rc=-6".
  if (rc != 0) {
    char message[kRunMessageMax + 1];
    std::snprintf(message, sizeof message, "%s rc=%d", state ? "whisper_full_with_state" : "whisper_full", rc);
    return failure(rc, message);
  }
  std::vector<AssembledWord> words =
      assembleWords(readTokens(whisperOf(ctx), whisperOf(state)), keepTags != 0, pair.dtw);
  // The timing pass runs only when the registry check reported dtw for this pair, the same flag
  // assembleWords was given.
  if (pair.dtw) fixDtwTimings(words);
  return successWith(std::move(words));
}

// Exceptions must not leave through the C exports, so both entry points call this wrapper. The
// text of a standard exception is kept, cut to 199 bytes including the prefix; anything else gets
// a fixed message.
VnResult* guardedTranscribe(VnContext* ctx, VnState* state, const float* samples, int32_t count, const char* language,
                            int32_t threads, int32_t keepTags, VnProgress* progress) {
  try {
    return transcribe(ctx, state, samples, count, language, threads, keepTags, progress);
  } catch (const std::exception& e) {
    char message[kExceptionMessageMax + 1];
    std::snprintf(message, sizeof message, "exception: %s", e.what());
    return failure(VN_ERR_EXCEPTION, message);
  } catch (...) {
    return failure(VN_ERR_EXCEPTION, "exception");
  }
}

}  // namespace
}  // namespace vn::bridge

using namespace vn::bridge;

extern "C" {

VN_API VnResult* vn_whisper_transcribe(VnContext* ctx, const float* samples, int32_t count, const char* language,
                                       int32_t threads, int32_t keepTags, VnProgress* progress) {
  return guardedTranscribe(ctx, nullptr, samples, count, language, threads, keepTags, progress);
}

VN_API VnResult* vn_whisper_transcribe_with_state(VnContext* ctx, VnState* state, const float* samples, int32_t count,
                                                  const char* language, int32_t threads, int32_t keepTags,
                                                  VnProgress* progress) {
  // Null is refused here because transcribe would read it as a request for the context's own
  // state.
  if (state == nullptr) return failure(VN_ERR_INVALID_ARGS, "invalid args: no state");
  return guardedTranscribe(ctx, state, samples, count, language, threads, keepTags, progress);
}

// A null result and a failed one both count 0 words, so the error code is what tells failure from
// a run without words.
VN_API int32_t vn_result_word_count(const VnResult* result) {
  return result == nullptr ? 0 : static_cast<int32_t>(result->words.size());
}

// The pointer, and the text it leads to, belong to the result and stay valid until vn_result_free.
// With 3 words, indexes 0 to 2 are accepted and others give null.
VN_API const VnWord* vn_result_word_at(const VnResult* result, int32_t index) {
  if (result == nullptr || index < 0 || static_cast<size_t>(index) >= result->words.size()) return nullptr;
  return &result->words[static_cast<size_t>(index)];
}

VN_API int32_t vn_result_error_code(const VnResult* result) {
  return result == nullptr ? VN_ERR_NULL_RESULT : result->code;
}

VN_API const char* vn_result_error_msg(const VnResult* result) {
  return result == nullptr ? "null result" : result->message;
}

// Releases the words and texts together; null is allowed, as delete ignores it.
VN_API void vn_result_free(VnResult* result) { delete result; }

VN_API VnProgress* vn_progress_new(void) { return new (std::nothrow) VnProgress{0, 0}; }

VN_API int32_t vn_progress_get(const VnProgress* progress) {
  if (progress == nullptr) return 0;
  // atomic_ref needs a non-const object, hence the cast; the value is only read. Relaxed order is
  // enough because percent guards no other data.
  return std::atomic_ref<int32_t>(const_cast<VnProgress*>(progress)->percent).load(std::memory_order_relaxed);
}

// Only sets the flag and returns at once; the run stops when whisper next asks a callback. The
// flag is not set back here, so reusing the cell would cancel the next run as well.
VN_API void vn_progress_cancel(VnProgress* progress) {
  if (progress != nullptr) cancelOf(progress).exchange(1);
}

// The run's callbacks use the cell until the transcribe call returns, so it must not be freed
// before then.
VN_API void vn_progress_free(VnProgress* progress) { delete progress; }

}  // extern "C"
