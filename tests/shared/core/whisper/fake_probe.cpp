// A stand-in for varnolet_probe, staged beside the test programs where the
// application looks for the probe. What it does comes from its environment:
//   VN_FAKE_PROBE_OUT       printed to standard output as given (default: a
//                           processor-only success line)
//   VN_FAKE_PROBE_EXIT      exit code (default 0)
//   VN_FAKE_PROBE_HANG=1    after printing, never exits
//   VN_FAKE_PROBE_DELAY_MS  waits this long before exiting
//   VN_FAKE_PROBE_RUNS      a file that gets one line (the pid) per start
// It always writes a line to standard error, which the client throws away.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

const char* env(const char* name) { return std::getenv(name); }

}  // namespace

int main() {
  if (const char* runs = env("VN_FAKE_PROBE_RUNS")) {
    if (FILE* f = std::fopen(runs, "a")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  std::fputs("fake probe: diagnostics on standard error\n", stderr);
  const char* out = env("VN_FAKE_PROBE_OUT");
  std::fputs(out ? out
                 : "{\"ok\":true,\"cpu\":{\"logical\":4,\"physical\":2},\"devices\":[{\"name\":\"CPU\","
                   "\"desc\":\"Fake Processor\",\"type\":0,\"vk\":-1,\"freeBytes\":1,\"totalBytes\":1}],"
                   "\"elapsedMs\":1}\n",
             stdout);
  std::fflush(stdout);
  if (const char* hang = env("VN_FAKE_PROBE_HANG"); hang && hang[0] == '1') {
    for (;;) pause();
  }
  if (const char* delay = env("VN_FAKE_PROBE_DELAY_MS")) {
    const long ms = std::strtol(delay, nullptr, 10);
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
  }
  const char* code = env("VN_FAKE_PROBE_EXIT");
  return code ? std::atoi(code) : 0;
}
