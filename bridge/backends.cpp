// Back-end loading into ggml's registry and the device queries.
#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <unistd.h>
#include <ggml-backend.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/backend_choice.h"
#include "bridge/crash_guard.h"
#include "bridge/export_guard.h"
#include "bridge/library_folder.h"
#include "bridge/varnolet.h"

namespace vn::bridge {
namespace {

constexpr const char* kVulkanLibrary = "libggml-vulkan.so";
constexpr const char* kCpuVariantPattern = "libggml-cpu-*.so";
constexpr const char* kVisibleDevicesVar = "GGML_VK_VISIBLE_DEVICES";
// Implicit Vulkan layers (screen capture, overlays, switchable graphics) that
// are known to hang or crash a compute-only Vulkan start-up.
constexpr const char* kVulkanLayerSwitches[] = {"DISABLE_VULKAN_OBS_CAPTURE", "DISABLE_RTSS_LAYER",
                                                "DISABLE_LAYER_AMD_SWITCHABLE_GRAPHICS_1"};

using ScoreFn = int (*)();
using InitFn = ggml_backend_reg_t (*)();

struct BackendState {
  std::mutex lock;
  bool vulkanAttempted = false;
  bool cpuLoaded = false;
  int visibleVulkan = -1;
};

BackendState& backends() {
  static BackendState* state = new BackendState;
  return *state;
}

void* openByPath(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

std::optional<int> scoreOf(void* library) {
  const auto score = reinterpret_cast<ScoreFn>(dlsym(library, "ggml_backend_score"));
  if (score == nullptr) return std::nullopt;
  return orFallback<std::optional<int>>(std::nullopt, [&] { return std::optional<int>(score()); });
}

// Loads one back-end library and registers it with ggml; it stays loaded for
// the life of the process once registered.
bool loadBackend(const std::string& path) {
  void* library = openByPath(path);
  if (library == nullptr) return false;
  const auto init = reinterpret_cast<InitFn>(dlsym(library, "ggml_backend_init"));
  // A library without a score makes no claim; one that scores 0 does not run on this machine.
  const bool runsHere = dlsym(library, "ggml_backend_score") == nullptr || scoreOf(library).value_or(0) > 0;
  ggml_backend_reg_t registration = nullptr;
  if (init != nullptr && runsHere) registration = orFallback<ggml_backend_reg_t>(nullptr, [&] { return init(); });
  if (registration == nullptr) {
    dlclose(library);
    return false;
  }
  ggml_backend_register(registration);
  return true;
}

std::vector<std::string> cpuVariantsIn(const std::string& folder) {
  std::vector<std::string> paths;
  DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
  if (dir == nullptr) return paths;
  while (const dirent* entry = readdir(dir)) {
    if (fnmatch(kCpuVariantPattern, entry->d_name, 0) == 0) paths.push_back(folder + "/" + entry->d_name);
  }
  closedir(dir);
  return paths;
}

void loadBestCpuVariant(const std::string& folder) {
  const std::vector<std::string> paths = cpuVariantsIn(folder);
  std::vector<std::optional<int>> scores;
  scores.reserve(paths.size());
  for (const std::string& path : paths) {
    void* library = openByPath(path);
    if (library == nullptr) {
      scores.emplace_back(std::nullopt);
      continue;
    }
    scores.push_back(scoreOf(library));
    dlclose(library);
  }
  if (const auto best = pickCpuVariant(scores)) loadBackend(paths[*best]);
}

// Leaves the environment alone when it already holds the value, so only the
// first load ever writes to it. The load runs on a lane's thread while others
// read the environment (the interface thread looks up TMPDIR and PATH to start
// a decoder), and setenv frees the array it grows, which such a reader may still
// be walking. So the entry goes into a new array that replaces the old one in a
// single store; neither the old array nor the entry is ever freed, and a reader
// sees either the whole old environment or the whole new one.
void setEnvironment(const char* name, const char* value) {
  const char* current = std::getenv(name);
  if (current != nullptr && std::strcmp(current, value) == 0) return;
  const size_t nameLength = std::strlen(name);
  const std::string text = std::string(name) + "=" + value;
  char* entry = strdup(text.c_str());
  size_t count = 0;
  while (environ != nullptr && environ[count] != nullptr) ++count;
  auto* grown = static_cast<char**>(std::calloc(count + 2, sizeof(char*)));
  if (entry == nullptr || grown == nullptr) {
    std::free(entry);
    std::free(grown);
    return;
  }
  bool replaced = false;
  for (size_t i = 0; i < count; ++i) {
    const bool same = !replaced && std::strncmp(environ[i], name, nameLength) == 0 && environ[i][nameLength] == '=';
    grown[i] = same ? entry : environ[i];
    replaced = replaced || same;
  }
  if (!replaced) grown[count] = entry;
  // Every array made here stays reachable, as readers may still hold it.
  static auto* published = new std::vector<char**>;
  published->push_back(grown);
  __atomic_store_n(&environ, grown, __ATOMIC_RELEASE);
}

int32_t deviceCount() { return static_cast<int32_t>(ggml_backend_dev_count()); }

void copyCut(char* buffer, int32_t size, const char* text) {
  if (buffer == nullptr || size <= 0) return;
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t length = text == nullptr ? 0 : std::min(std::strlen(text), room);
  if (length > 0) std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

// Free and total bytes into the non-null outputs; 0 where ggml leaves them unset.
void reportMemory(ggml_backend_dev_t device, size_t* freeBytes, size_t* totalBytes) {
  size_t free = 0;
  size_t total = 0;
  ggml_backend_dev_memory(device, &free, &total);
  if (freeBytes != nullptr) *freeBytes = free;
  if (totalBytes != nullptr) *totalBytes = total;
}

bool isGraphics(ggml_backend_dev_t device) {
  const auto type = ggml_backend_dev_type(device);
  return type == GGML_BACKEND_DEVICE_TYPE_GPU || type == GGML_BACKEND_DEVICE_TYPE_IGPU;
}

}  // namespace
}  // namespace vn::bridge

using namespace vn::bridge;

extern "C" {

VN_API int32_t vn_backends_load(int32_t vulkan, int32_t vkDevice) {
  prepareThreadForCrashes();
  return orFallback<int32_t>(0, [&] {
    BackendState& state = backends();
    std::lock_guard guard(state.lock);
    const bool vulkanDue = vulkan != 0 && !state.vulkanAttempted;
    if (vulkanDue || !state.cpuLoaded) {
      for (const char* name : kVulkanLayerSwitches) setEnvironment(name, "1");
    }
    const std::string folder = libraryFolder();
    if (vulkanDue) {
      if (vkDevice >= 0) setEnvironment(kVisibleDevicesVar, std::to_string(vkDevice).c_str());
      if (!folder.empty() && loadBackend(folder + "/" + kVulkanLibrary)) {
        state.visibleVulkan = visibleVulkanDevice(std::getenv(kVisibleDevicesVar));
      }
      state.vulkanAttempted = true;
    }
    if (!state.cpuLoaded) {
      loadBestCpuVariant(folder);
      state.cpuLoaded = true;
    }
    return deviceCount();
  });
}

VN_API int32_t vn_backend_device_count(void) {
  return orFallback<int32_t>(0, [] {
    std::lock_guard guard(backends().lock);
    return deviceCount();
  });
}

VN_API int32_t vn_backend_device_info(int32_t index, char* name, int32_t nameSize, char* desc, int32_t descSize,
                                      int32_t* type, size_t* freeBytes, size_t* totalBytes) {
  return orFallback<int32_t>(0, [&] {
    std::lock_guard guard(backends().lock);
    if (index < 0 || index >= deviceCount()) return 0;
    ggml_backend_dev_t device = ggml_backend_dev_get(static_cast<size_t>(index));
    if (device == nullptr) return 0;
    copyCut(name, nameSize, ggml_backend_dev_name(device));
    copyCut(desc, descSize, ggml_backend_dev_description(device));
    if (type != nullptr) *type = static_cast<int32_t>(ggml_backend_dev_type(device));
    reportMemory(device, freeBytes, totalBytes);
    return 1;
  });
}

VN_API int32_t vn_backends_visible_vk(void) {
  return orFallback<int32_t>(-1, [] {
    BackendState& state = backends();
    std::lock_guard guard(state.lock);
    return state.visibleVulkan;
  });
}

VN_API int32_t vn_gpu_memory(int32_t ordinal, size_t* freeBytes, size_t* totalBytes) {
  if (freeBytes != nullptr) *freeBytes = 0;
  if (totalBytes != nullptr) *totalBytes = 0;
  return orFallback<int32_t>(0, [&] {
    std::lock_guard guard(backends().lock);
    int32_t seen = 0;
    const size_t count = ggml_backend_dev_count();
    for (size_t i = 0; i < count; ++i) {
      ggml_backend_dev_t device = ggml_backend_dev_get(i);
      if (device == nullptr || !isGraphics(device)) continue;
      if (seen++ != ordinal) continue;
      reportMemory(device, freeBytes, totalBytes);
      return 1;
    }
    return 0;
  });
}

}  // extern "C"
