// Child process for bridge tests: loads a libvarnolet.so by path and runs the
// commands given as arguments in order, printing "key=value" lines, so tests
// can watch what only a fresh process shows (install once, crashes, back ends
// tried once, the environment written once).
#include <dlfcn.h>
#include <ggml.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

void* gBridge = nullptr;

template <typename Fn>
Fn bound(const char* name) {
  void* symbol = dlsym(gBridge, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "missing export %s\n", name);
    std::exit(3);
  }
  return reinterpret_cast<Fn>(symbol);
}

using Install = int32_t (*)(const char*, const char*);
using Log = void (*)(const char*);
using Crash = void (*)(int32_t);
using Load = int32_t (*)(int32_t, int32_t);
using NoArgInt = int32_t (*)();
using InitShared = void* (*)(const char*, int32_t, int32_t, int32_t);
using Init = void* (*)(const char*, int32_t);
using StateNew = void* (*)(void*);
using Free = void (*)(void*);

const char* argOrNull(const char* arg) { return std::strcmp(arg, "(null)") == 0 ? nullptr : arg; }

// Frees in the wrong order on purpose: every refusal the registry knows.
void runRefusals(const char* model) {
  const auto initShared = bound<InitShared>("vn_whisper_init_shared");
  const auto init = bound<Init>("vn_whisper_init");
  const auto stateNew = bound<StateNew>("vn_state_new");
  const auto stateFree = bound<Free>("vn_state_free");
  const auto contextFree = bound<Free>("vn_whisper_free");
  void* shared = initShared(model, 0, 0, -1);
  void* a = stateNew(shared);
  void* b = stateNew(shared);
  contextFree(shared);
  stateFree(a);
  stateFree(a);
  stateFree(b);
  contextFree(shared);
  void* plain = init(model, 0);
  void* s = stateNew(plain);
  contextFree(plain);
  stateFree(s);
  contextFree(plain);
  std::printf("loaded=%d\n", shared && a && b && plain && s ? 1 : 0);
  std::printf("null_state=%d\n", stateNew(nullptr) == nullptr ? 1 : 0);
}

// Loads the back ends on a second thread, as a piece lane does, while this
// thread keeps walking the environment array it held before the load began.
// The array must stay whole: a reader on another thread may be inside it.
void backendsBesideWalker(int vulkan, int device) {
  setenv("VN_CHILD_WALKS", "1", 1);  // the array is now one the C library made and may free
  char** held = environ;
  std::vector<char*> entries;
  for (char** entry = held; *entry != nullptr; ++entry) entries.push_back(*entry);
  std::atomic<bool> loaded{false};
  int32_t count = 0;
  std::thread lane([&] {
    count = bound<Load>("vn_backends_load")(vulkan, device);
    loaded = true;
  });
  bool kept = true;
  do {
    for (std::size_t i = 0; i < entries.size(); ++i) kept = kept && held[i] == entries[i];
  } while (!loaded);
  lane.join();
  for (std::size_t i = 0; i < entries.size(); ++i) kept = kept && held[i] == entries[i];
  std::printf("backends=%d\n", count);
  std::printf("held_environment_kept=%d\n", kept ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gBridge = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (gBridge == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string command = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (command == "install") {
      const char* folder = argOrNull(next());
      const char* tag = argOrNull(next());
      std::printf("install=%d\n", bound<Install>("vn_crash_guard_install")(folder, tag));
    } else if (command == "log") {
      bound<Log>("vn_crash_guard_log")(argOrNull(next()));
    } else if (command == "crash") {
      std::fflush(stdout);
      bound<Crash>("vn_crash_guard_test_crash")(std::atoi(next()));
    } else if (command == "ggml-log") {
      const int level = std::atoi(next());
      const char* text = next();
      ggml_log_callback callback = nullptr;
      void* userData = nullptr;
      ggml_log_get(&callback, &userData);
      if (callback != nullptr) callback(static_cast<ggml_log_level>(level), text, userData);
    } else if (command == "ggml-abort") {
      std::fflush(stdout);
      ggml_abort("child.cpp", 7, "%s", next());
    } else if (command == "throw") {
      std::fflush(stdout);
      throw std::runtime_error("nobody catches this");
    } else if (command == "backends") {
      const int vulkan = std::atoi(next());
      const int device = std::atoi(next());
      std::printf("backends=%d\n", bound<Load>("vn_backends_load")(vulkan, device));
    } else if (command == "backends-beside-walker") {
      const int vulkan = std::atoi(next());
      backendsBesideWalker(vulkan, std::atoi(next()));
    } else if (command == "visible-vk") {
      std::printf("visible_vk=%d\n", bound<NoArgInt>("vn_backends_visible_vk")());
    } else if (command == "env") {
      const char* name = next();
      const char* value = std::getenv(name);
      std::printf("env_%s=%s\n", name, value ? value : "(unset)");
    } else if (command == "refusals") {
      runRefusals(next());
    } else {
      std::fprintf(stderr, "unknown command %s\n", command.c_str());
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}
