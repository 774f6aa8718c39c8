// Lazy bindings of the bridge library's exports. The first use of any binding
// loads libvarnolet.so by its absolute path in the program's folder, and from
// nowhere else: the system's library search is never asked, so a library of
// that name planted on the search path is never loaded. Each export is looked
// up by name on first use. A missing library or export throws
// std::runtime_error at that use; a failed load or look-up is tried again at
// the next use.
//
// Conversions at the boundary: flags cross as 1 or 0, texts passed in become
// NUL-terminated UTF-8 copies that live for the call, and texts passed out
// (error messages, word texts) are copied while the result is alive.
//
// Thread safety: every member may be called from any thread; the bindings
// keep no state of their own beyond the library handle and the looked-up
// addresses, which one lock guards.
#pragma once

#include "bridge/varnolet.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vn::whisper {

// Native objects cross between threads as 64-bit addresses.
inline std::int64_t addressOf(const void* object) {
  return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(object));
}
template <class T>
T* objectAt(std::int64_t address) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(address));
}

// One word of a result, copied out of the bridge's VnWord.
struct VnWordRecord {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  double prob = 0;
  QString text;

  bool operator==(const VnWordRecord&) const = default;
};

// What vn_backend_device_info reports of one device.
struct VnDeviceInfo {
  QString name;
  QString description;
  int type = 0;
  std::int64_t freeBytes = 0;
  std::int64_t totalBytes = 0;
};

class VarnoletFfi {
 public:
  // ---- back ends and devices ----

  // vn_backends_load: loads the processor back end, and the Vulkan one with
  // `vulkan`, restricted to `vkDevice` when ≥ 0. Answers the device count.
  static std::int32_t backendsLoad(bool vulkan, std::int32_t vkDevice);
  static std::int32_t backendDeviceCount();
  // vn_backend_device_info into zeroed buffers of 128 (name) and 256
  // (description) bytes; none when the bridge reports no such device.
  static std::optional<VnDeviceInfo> backendDeviceInfo(std::int32_t index);
  // vn_gpu_memory: 1 when the graphics device with this ordinal exists.
  static std::int32_t gpuMemory(std::int32_t ordinal, std::int64_t* freeBytes, std::int64_t* totalBytes);

  // ---- contexts and states ----

  // vn_whisper_init_shared / vn_whisper_init_ex: null when the load failed.
  static VnContext* initShared(const QString& modelPath, bool gpu, bool dtw, std::int32_t gpuDevice);
  static VnContext* initEx(const QString& modelPath, bool gpu, bool dtw, std::int32_t gpuDevice);
  // vn_whisper_free.
  static void free(VnContext* context);
  static VnState* stateNew(VnContext* context);
  static void stateFree(VnState* state);

  // ---- transcription and results ----

  // `languageUtf8` must stay valid for the call (a worker keeps its own copy).
  static VnResult* transcribe(VnContext* context, const float* samples, std::int32_t count,
                              const char* languageUtf8, std::int32_t threads, bool keepTags,
                              VnProgress* progress);
  static VnResult* transcribeWithState(VnContext* context, VnState* state, const float* samples,
                                       std::int32_t count, const char* languageUtf8, std::int32_t threads,
                                       bool keepTags, VnProgress* progress);
  static std::int32_t resultErrCode(const VnResult* result);
  // The message, decoded now: read it before resultFree.
  static QString resultErrMsg(const VnResult* result);
  static std::int32_t resultWordCount(const VnResult* result);
  // The word at `index`, copied; none when the bridge has no such word.
  static std::optional<VnWordRecord> resultWordAt(const VnResult* result, std::int32_t index);
  static void resultFree(VnResult* result);

  // ---- progress cells ----

  static VnProgress* progressNew();
  static std::int32_t progressGet(const VnProgress* progress);
  static void progressCancel(VnProgress* progress);
  static void progressFree(VnProgress* progress);

  // ---- crash guard ----

  // vn_crash_guard_install(folder, tag): 1 when the guard is installed.
  static std::int32_t crashGuardInstall(const QString& folder, const QString& tag);
  // vn_crash_guard_log(text): one CRUMB line in the native session log.
  static void crashGuardLog(const QString& text);
  // vn_crash_guard_test_crash: does not return.
  static void crashGuardTestCrash(std::int32_t kind);

  // ---- the library ----

  // Looks an export up, loading the library on first use.
  static void* resolve(const char* symbol);

  // The file name of the bridge library on this platform.
  static QString libraryFileName();
  // The one folder the library is loaded from; defaults to the program's
  // folder. It must be absolute (a relative one loads nothing). Tests point
  // it at a folder holding a stub; the next use loads again.
  static void setSearchFolder(const QString& folder);
};

}  // namespace vn::whisper
