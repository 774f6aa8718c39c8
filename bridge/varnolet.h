// Public C interface of libvarnolet.so, the speech bridge over whisper.cpp and ggml.
#ifndef VARNOLET_H
#define VARNOLET_H

#include <stddef.h>
#include <stdint.h>

#ifdef VARNOLET_BUILD
#define VN_API __attribute__((visibility("default")))
#else
#define VN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

//
// Overview
//
// The bridge wraps whisper.cpp behind plain C functions that take and return
// pointers and 32-bit integers, so callers can bind them by name at run time.
// Every object it returns (context, state, result, progress cell) belongs to
// the caller and is released with the matching vn_*_free function. No function
// throws across the library boundary: failures come back as null handles or as
// a result record with a status code and a message.
//
// Usage:
//
//   vn_crash_guard_install("/path/to/diagnostics", "my-app pid=42");
//   vn_backends_load(0, -1);                        // before any model is loaded
//   VnContext* ctx = vn_whisper_init_shared("model.bin", 0, 0, -1);
//   VnState* state = vn_state_new(ctx);
//   VnProgress* progress = vn_progress_new();
//   VnResult* r = vn_whisper_transcribe_with_state(ctx, state, pcm, n, "en", 4, 0, progress);
//   if (vn_result_error_code(r) == 0) {
//     for (int32_t i = 0; i < vn_result_word_count(r); ++i) {
//       const VnWord* w = vn_result_word_at(r, i);   // valid until vn_result_free(r)
//     }
//   }
//   vn_result_free(r);
//   vn_progress_free(progress);
//   vn_state_free(state);
//   vn_whisper_free(ctx);                            // refused while states are alive
//
// Thread safety: every function may be called from any thread; the bridge
// serialises its own bookkeeping (one lock for contexts and states, one for
// back ends), while one context without states, or one state, must not run two
// transcriptions at the same time.
//

// A loaded model. An own-state context also holds one decoding state; a shared
// context holds only the model and transcribes on states from vn_state_new.
typedef struct VnContext VnContext;

// A decoding state made on a context; several states of one shared context may
// transcribe at the same time.
typedef struct VnState VnState;

// The outcome of one transcription call: words, a status code and a message.
typedef struct VnResult VnResult;

// One recognised word. The layout is fixed (32 bytes, natural alignment) so
// callers may read it field by field at these offsets.
typedef struct VnWord {
  int64_t startMs;   // offset 0: start in ms from the first sample
  int64_t endMs;     // offset 8: end in ms
  float prob;        // offset 16: mean probability of the word's tokens
  const char* text;  // offset 24: UTF-8, NUL-terminated, lives until vn_result_free
} VnWord;

// Progress and cancel cell of a running transcription (8 bytes). Both fields
// are written with atomic exchanges; read them with the functions below.
typedef struct VnProgress {
  int32_t percent;  // offset 0: last progress reported by whisper.cpp, 0 to 100
  int32_t cancel;   // offset 4: 1 once vn_progress_cancel was called
} VnProgress;

// Status codes of a VnResult besides whisper.cpp's own nonzero returns.
enum {
  VN_OK = 0,
  VN_ERR_INVALID_ARGS = -1,
  VN_ERR_EXCEPTION = -100,
  VN_ERR_NULL_RESULT = -999,
};

//
// Contexts and states
//

// Loads a model file (path passed unchanged to whisper.cpp) with only use_gpu
// set. The context is not registered until a state is made on it.
// Returns null when loading fails.
VN_API VnContext* vn_whisper_init(const char* modelPath, int32_t useGpu);

// Loads a model with its own decoding state. A negative gpuDevice means
// device 0. dtw != 0 turns on DTW token timestamps with the large-v3-turbo
// alignment heads (and turns flash attention off). Returns null on failure.
VN_API VnContext* vn_whisper_init_ex(const char* modelPath, int32_t useGpu, int32_t dtw, int32_t gpuDevice);

// Loads a model without a state, for transcription on states only. Same
// arguments as vn_whisper_init_ex. Returns null on failure.
VN_API VnContext* vn_whisper_init_shared(const char* modelPath, int32_t useGpu, int32_t dtw, int32_t gpuDevice);

// Makes a decoding state on a context and registers it. Returns null for a
// null context or when whisper.cpp cannot make the state. A state keeps the
// processor threads of its transcriptions from one call to the next (new ones
// when the thread count changes), sleeping between them, until it is freed.
VN_API VnState* vn_state_new(VnContext* ctx);

// Frees a state made by vn_state_new. Null is ignored. An unknown (or already
// freed) state is refused: "vn_state_free refused: unknown state" goes to
// standard error and to the crash-guard log, and nothing is freed.
VN_API void vn_state_free(VnState* state);

// Frees a context. Null is ignored. While states made on it are alive the call
// is refused ("vn_whisper_free refused: N states still alive" on standard error
// and in the crash-guard log) and the context stays usable; free the states
// first and call again.
VN_API void vn_whisper_free(VnContext* ctx);

//
// Transcription and results
//

// Transcribes 16 kHz mono float samples on the context's own state.
// language: null or "" means "en". threads <= 0 means 4. keepTags != 0 keeps
// non-speech tags such as [Music] as words. progress may be null; with a cell,
// its percent is updated and a cancel stops the run. samples and language must
// stay valid for the whole call. Never returns null unless memory is exhausted.
VN_API VnResult* vn_whisper_transcribe(VnContext* ctx, const float* samples, int32_t count, const char* language,
                                       int32_t threads, int32_t keepTags, VnProgress* progress);

// As vn_whisper_transcribe, on a state made from ctx (required for a shared
// context). A state from another context is refused with code -1.
VN_API VnResult* vn_whisper_transcribe_with_state(VnContext* ctx, VnState* state, const float* samples, int32_t count,
                                                  const char* language, int32_t threads, int32_t keepTags,
                                                  VnProgress* progress);

// Number of words; 0 for a null result.
VN_API int32_t vn_result_word_count(const VnResult* result);

// The word at index, or null for a null result or an index outside 0..count-1.
VN_API const VnWord* vn_result_word_at(const VnResult* result, int32_t index);

// 0 on success; -1 invalid arguments; whisper.cpp's nonzero return when the
// run failed; -100 when an exception was caught; -999 for a null result.
VN_API int32_t vn_result_error_code(const VnResult* result);

// The message that goes with the code (at most 255 bytes; "" on success;
// "null result" for a null result). Lives until vn_result_free.
VN_API const char* vn_result_error_msg(const VnResult* result);

// Frees a result with its words and texts. Null is ignored.
VN_API void vn_result_free(VnResult* result);

// A new progress cell with both fields 0, or null when memory is exhausted.
VN_API VnProgress* vn_progress_new(void);

// The cell's last percent; 0 for null.
VN_API int32_t vn_progress_get(const VnProgress* progress);

// Asks the run using this cell to stop; the cell stays cancelled. Null is ignored.
VN_API void vn_progress_cancel(VnProgress* progress);

// Frees a cell. Null is ignored. The cell must not be in use by a running call.
VN_API void vn_progress_free(VnProgress* progress);

//
// Back ends and devices
//

// Loads ggml's back ends from the bridge's own folder: the best-scoring
// libggml-cpu-*.so, and libggml-vulkan.so when vulkan != 0 (restricted to
// vkDevice when it is >= 0). Each back end is tried at most once per process.
// Returns the number of devices in ggml's registry.
// The first call writes to the process environment (Vulkan layer switches and
// GGML_VK_VISIBLE_DEVICES); make it before other threads read the environment,
// as with any setenv.
VN_API int32_t vn_backends_load(int32_t vulkan, int32_t vkDevice);

// Number of devices in ggml's registry.
VN_API int32_t vn_backend_device_count(void);

// Reports one device: name and description cut to their buffer sizes minus 1
// and NUL-terminated, ggml's device type (0 processor, 1 graphics card,
// 2 integrated graphics, 3 accelerator) and its free and total memory.
// Returns 1 when the device exists, else 0 and the outputs are untouched.
VN_API int32_t vn_backend_device_info(int32_t index, char* name, int32_t nameSize, char* desc, int32_t descSize,
                                      int32_t* type, size_t* freeBytes, size_t* totalBytes);

// The Vulkan device the Vulkan back end was restricted to, or -1.
VN_API int32_t vn_backends_visible_vk(void);

// Memory of the graphics device with this ordinal among devices of types 1 and
// 2. Non-null outputs are zeroed first. Returns 1 when such a device exists.
VN_API int32_t vn_gpu_memory(int32_t ordinal, size_t* freeBytes, size_t* totalBytes);

//
// Crash guard
//

// Installs the crash guard once per process: native_session.log in folder
// (created one level deep; moved to native_session.log.1 above 1 MiB), a START
// line with "tag=" + tag, and handlers for crashes, aborts, std::terminate and
// ggml's abort and log callbacks, plus an EXIT line at normal exit. Returns 1
// when the guard is or already was installed, 0 when folder is null or empty.
// The first call decides; later calls change nothing.
VN_API int32_t vn_crash_guard_install(const char* folder, const char* tag);

// Appends one CRUMB line with text. Before installation, or for null text,
// nothing is written.
VN_API void vn_crash_guard_log(const char* text);

// Crashes the process on purpose to exercise the crash path: kind 1 aborts,
// any other kind makes an invalid memory access inside the bridge. Does not return.
VN_API void vn_crash_guard_test_crash(int32_t kind);

#ifdef __cplusplus
}
#endif

#endif  // VARNOLET_H
