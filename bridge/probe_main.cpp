// varnolet_probe: loads the bridge from its own folder in a process of its own
// and prints one JSON line describing processors and compute devices.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bridge/cpu_topology.h"
#include "bridge/probe_line.h"

namespace {

// Loads the bridge library at run time, calls three of its exports to load back ends and query
// devices, adds processor counts and prints the outcome. Each path that finishes goes through
// finish, so stdout carries a single line and the exit code tells success (0) from failure (2).
// Back ends are loaded before devices are counted, and the count bounds the query loop.
constexpr const char* kBridgeFile = "libvarnolet.so";
constexpr const char* kCpuFolder = "/sys/devices/system/cpu";
constexpr int kExitFailure = 2;
constexpr size_t kNameBuffer = 128;
constexpr size_t kDescBuffer = 256;

using BackendsLoad = int32_t (*)(int32_t, int32_t);
using DeviceCount = int32_t (*)();
using DeviceInfo = int32_t (*)(int32_t, char*, int32_t, char*, int32_t, int32_t*, size_t*, size_t*);

// The monotonic clock does not jump when the wall clock is set, so the difference of two readings
// is a true duration.
unsigned long long monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<unsigned long long>(ts.tv_sec) * 1000ULL +
         static_cast<unsigned long long>(ts.tv_nsec) / 1000000ULL;
}

// The folder of this program's own file (the whole path when it has no "/").
std::string ownFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  // readlink does not terminate the text, so the string is built from the returned length.
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? exe : exe.substr(0, slash);
}

// Returns the code it was given, so main can print and leave in one statement.
int finish(const std::string& line, int code) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return code;
}

// dlopen reports no number; the file's own open error (2 when it is missing)
// stands in, and 0 when the file is there but could not be loaded.
unsigned long loadErrorCode(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return static_cast<unsigned long>(errno);
  close(fd);
  return 0;
}

}  // namespace

int main() {
  // A value starting with "1" makes the process wait forever before it loads or prints anything;
  // unset or "0" runs normally.
  const char* hang = std::getenv("VARNOLET_PROBE_SIMULATE_HANG");
  if (hang != nullptr && hang[0] == '1') {
    for (;;) pause();
  }
  const unsigned long long started = monotonicMs();
  const std::string bridgePath = ownFolder() + "/" + kBridgeFile;

  // RTLD_NOW makes unresolved functions fail here, where they can be reported, and not at a later
  // call.
  void* bridge = dlopen(bridgePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (bridge == nullptr) {
    const char* why = dlerror();
    const unsigned long code = loadErrorCode(bridgePath);
    // The loader's own explanation goes to stderr, leaving stdout to the JSON line.
    if (why != nullptr) std::fprintf(stderr, "%s\n", why);
    return finish(
        vn::bridge::probeFailureLine(std::string(kBridgeFile) + " load failed (" + std::to_string(code) + ")"),
        kExitFailure);
  }
  // dlsym returns untyped addresses, so the aliases above must match the exports' real signatures;
  // no compiler check ties them together.
  const auto backendsLoad = reinterpret_cast<BackendsLoad>(dlsym(bridge, "vn_backends_load"));
  const auto deviceCount = reinterpret_cast<DeviceCount>(dlsym(bridge, "vn_backend_device_count"));
  const auto deviceInfo = reinterpret_cast<DeviceInfo>(dlsym(bridge, "vn_backend_device_info"));
  if (backendsLoad == nullptr || deviceCount == nullptr || deviceInfo == nullptr) {
    return finish(vn::bridge::probeFailureLine("missing exports"), kExitFailure);
  }

  backendsLoad(1, -1);
  const int32_t count = deviceCount();
  const int logical = vn::bridge::logicalProcessorCount();
  const int physical = vn::bridge::physicalCoreCount(kCpuFolder);

  std::vector<vn::bridge::ProbeDevice> devices;
  for (int32_t i = 0; i < count; ++i) {
    char name[kNameBuffer] = {};
    char desc[kDescBuffer] = {};
    int32_t type = 0;
    size_t freeBytes = 0;
    size_t totalBytes = 0;
    // A device whose query answers 0 is left out, so the list can be shorter than count.
    if (deviceInfo(i, name, sizeof name, desc, sizeof desc, &type, &freeBytes, &totalBytes) == 0) continue;
    devices.push_back({name, desc, type, static_cast<long long>(freeBytes), static_cast<long long>(totalBytes)});
  }
  // Covers loading the library, loading back ends and all the queries, but not building the line.
  const auto elapsed = static_cast<unsigned long>(monotonicMs() - started);
  return finish(vn::bridge::probeSuccessLine(logical, physical, devices, elapsed), 0);
}
