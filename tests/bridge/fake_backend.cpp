// A stand-in library for loader tests: a ggml back end that records each init
// call, and optionally answers with a real back end's registration.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#define VN_FAKE_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef VN_FAKE_SCORE
VN_FAKE_EXPORT int ggml_backend_score() { return VN_FAKE_SCORE; }
#endif

VN_FAKE_EXPORT void* ggml_backend_init() {
  if (const char* log = std::getenv("VN_FAKE_BACKEND_LOG")) {
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const char line[] = VN_FAKE_NAME "\n";
      [[maybe_unused]] const ssize_t written = write(fd, line, std::strlen(line));
      close(fd);
    }
  }
#ifdef VN_FAKE_DELEGATE
  if (const char* real = std::getenv("VN_FAKE_DELEGATE")) {
    if (void* library = dlopen(real, RTLD_NOW | RTLD_LOCAL)) {
      if (auto init = reinterpret_cast<void* (*)()>(dlsym(library, "ggml_backend_init"))) return init();
    }
  }
#endif
  return nullptr;
}
