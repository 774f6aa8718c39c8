// The crash guard: session log, crash and abort handlers, and dump files.
#include "bridge/crash_guard.h"

#include <execinfo.h>
#include <fcntl.h>
#include <ggml.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

#include "bridge/crash_log_line.h"
#include "bridge/export_guard.h"
#include "bridge/fixed_text.h"
#include "bridge/module_map.h"
#include "bridge/varnolet.h"

namespace vn::bridge {
namespace {

constexpr const char* kLogName = "native_session.log";
constexpr const char* kRotatedSuffix = ".1";
constexpr off_t kRotateAboveBytes = 1048576;
constexpr size_t kStartTextMax = 399;
constexpr size_t kCrashTextMax = 599;
// A stack overflow leaves no room on the normal stack, and the handlers keep log lines, paths and
// backtrace frames in local buffers.
constexpr size_t kAltStackBytes = 128 * 1024;
constexpr int kBacktraceFrames = 64;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr const char* kSignalAbortText = "SIGABRT (abort(), GGML_ASSERT, std::terminate)";
constexpr const char* kTerminateText = "std::terminate (uncaught C++ exception)";

// Process-wide state. The folder is written once, before any handler exists,
// and only read afterwards, so handlers can use it without a lock.
std::atomic<int> gInstalled{0};
std::atomic<int> gHandlersReady{0};
// Set by the first crash or abort signal; later ones skip the report and go straight to the
// default action.
std::atomic<int> gCrashed{0};
std::atomic<int> gLogFd{-1};
std::atomic<long> gUtcOffsetSeconds{0};
char gFolder[PATH_MAX] = "";

unsigned long threadId() { return static_cast<unsigned long>(syscall(SYS_gettid)); }

// Local time. Inside a signal handler the time zone cannot be consulted, so it
// uses the UTC offset that the last ordinary line saw.
LocalTime now(bool inSignalHandler) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (!inSignalHandler) {
    tm local{};
    if (localtime_r(&ts.tv_sec, &local) != nullptr) gUtcOffsetSeconds.store(local.tm_gmtoff);
  }
  return civilTime(ts.tv_sec, gUtcOffsetSeconds.load(), static_cast<int>(ts.tv_nsec / 1000000));
}

// Carries on after a partial write or an interruption; any other failure drops the rest without a
// report.
void writeFully(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

// One write per line on an append-only descriptor: lines from several threads
// never interleave, and no lock is taken that a crashing thread might hold.
void writeLine(const char* kind, const char* text, bool inSignalHandler) {
  const int fd = gLogFd.load();
  if (fd < 0) return;
  char line[kLogLineBuffer];
  const size_t length = formatLogLine(line, now(inSignalHandler), static_cast<unsigned long>(getpid()), threadId(),
                                      kind, text == nullptr ? "" : text);
  if (length == 0) return;
  writeFully(fd, line, length);
  // Waits for the line to reach the disk, so it can outlive a failure of the whole system; each
  // line pays for that.
  fdatasync(fd);
}

// An empty folder means that the guard has none to write to; a path that does not fit is refused,
// as a cut one would name another file.
bool pathIn(const char* name, char* out, size_t capacity) {
  FixedText path(out, capacity);
  path.put(gFolder).putChar('/').put(name);
  return gFolder[0] != '\0' && !path.truncated();
}

// The saved program counter says which code failed. The fallback, si_addr, is for SIGSEGV and
// SIGBUS the memory address that was accessed, so the module named from it may not be the failing
// one.
uintptr_t faultingInstruction(const void* context, const siginfo_t* info) {
#if defined(__x86_64__)
  if (context != nullptr)
    return static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  if (context != nullptr) return static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.pc);
#endif
  return reinterpret_cast<uintptr_t>(info->si_addr);
}

void writeDumpBody(int fd, const char* event, const char* summary, const siginfo_t* info) {
  char text[kLogLineBuffer];
  FixedText header(text, sizeof text);
  header.put("Varnolet native crash dump\npid=").putUnsigned(static_cast<uint64_t>(getpid()));
  header.put(" tid=").putUnsigned(threadId()).put("\nevent=").put(event).putChar(' ').put(summary).putChar('\n');
  if (info != nullptr) {
    header.put("signal=").putSigned(info->si_signo).put(" si_code=").putSigned(info->si_code);
    header.put(" fault_address=").putPointer(reinterpret_cast<uintptr_t>(info->si_addr)).putChar('\n');
  }
  header.put("\nbacktrace:\n");
  // The header goes out before the stack is walked, so it is kept even if the walk itself faults.
  writeFully(fd, header.data(), header.size());
  void* frames[kBacktraceFrames];
  const int depth = backtrace(frames, kBacktraceFrames);
  // Writes straight to the descriptor; backtrace_symbols would call malloc, whose lock or heap the
  // crash may have left broken.
  backtrace_symbols_fd(frames, depth, fd);
  writeFully(fd, "\nmaps:\n", 7);
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    copyAll(maps, fd);
    close(maps);
  }
}

// Writes the dump file of this crash and, once the file exists, the DUMP line.
void writeDump(const char* event, const char* summary, const siginfo_t* info) {
  char name[96];
  char path[PATH_MAX + 96];
  if (!formatDumpName(name, sizeof name, now(true), static_cast<unsigned long>(getpid()))) return;
  if (!pathIn(name, path, sizeof path)) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  writeDumpBody(fd, event, summary, info);
  fsync(fd);
  close(fd);
  writeLine("DUMP", "minidump written", true);
}

// Hands the signal back to the system's default action, which ends the
// process; the signal stays blocked until this handler returns.
void endWithDefault(int signal) {
  // Without the default action back in place, returning from a fault would run the same
  // instruction again and enter the handler without end. raise only leaves the blocked signal
  // pending, so the lines after this call still run.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void onCrashSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  if (gCrashed.exchange(1) == 0) {
    char module[512];
    const uintptr_t address = faultingInstruction(context, info);
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    describeAddress(maps, address, module, sizeof module);
    if (maps >= 0) close(maps);
    char text[kCrashTextMax + 1];
    FixedText crash(text, sizeof text);
    crash.put("code=0x").putHex(exceptionCodeForSignal(signal, info->si_code), 8);
    crash.put(" addr=").putPointer(address).put(" module=").put(module);
    writeLine("CRASH", text, true);
    writeDump("CRASH", text, info);
  }
  endWithDefault(signal);
  errno = savedErrno;
}

void onAbortSignal(int signal) {
  const int savedErrno = errno;
  if (gCrashed.exchange(1) == 0) {
    writeLine("ABORT", kSignalAbortText, true);
    writeDump("ABORT", kSignalAbortText, nullptr);
  }
  endWithDefault(signal);
  errno = savedErrno;
}

// Leaves gCrashed alone, so the SIGABRT from abort() still gets its own line and a dump; an
// uncaught exception therefore logs two ABORT lines.
[[noreturn]] void onTerminate() {
  writeLine("ABORT", kTerminateText, false);
  std::abort();
}

void onGgmlAbort(const char* message) { writeLine("GGML_ABORT", message, false); }

void onGgmlLog(ggml_log_level level, const char* text, void*) {
  if (text == nullptr) return;
  std::fputs(text, stderr);
  if (level != GGML_LOG_LEVEL_WARN && level != GGML_LOG_LEVEL_ERROR) return;
  swallowing([&] {
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    writeLine("GGML", line.c_str(), false);
  });
}

// Runs on exit() or a return from main, not when a signal ends the process. gCrashed can be set
// here if another thread is crashing as this one exits.
void onExit() { writeLine("EXIT", gCrashed.load() != 0 ? "after crash/abort (process ending)" : "clean", false); }

// A signal stack of the calling thread, with a guard page below it; removed
// when the thread ends.
class ThreadSignalStack {
 public:
  ThreadSignalStack() {
    stack_t current{};
    // A thread that already has a signal stack keeps it; memory_ stays null, and the destructor
    // then leaves that stack alone.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* memory =
        mmap(nullptr, kAltStackBytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    // Stacks grow downwards, so the lowest page is closed off: an overflow faults there instead of
    // overwriting other memory. With 4096-byte pages, 135168 bytes are mapped and the stack starts
    // at offset 4096.
    mprotect(memory, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + page;
    stack.ss_size = kAltStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
      munmap(memory, kAltStackBytes + page);
      return;
    }
    memory_ = memory;
    length_ = kAltStackBytes + page;
  }
  ~ThreadSignalStack() {
    if (memory_ == nullptr) return;
    // Switched off before the memory goes, or a late signal on this thread would be delivered onto
    // unmapped memory.
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory_, length_);
  }
  ThreadSignalStack(const ThreadSignalStack&) = delete;
  ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

 private:
  void* memory_ = nullptr;
  size_t length_ = 0;
};

void rotateLogIfLarge(const char* logPath) {
  struct stat info {};
  // A missing log needs no rotation, and one of exactly 1048576 bytes stays.
  if (stat(logPath, &info) != 0 || info.st_size <= kRotateAboveBytes) return;
  char rotated[PATH_MAX + 16];
  FixedText target(rotated, sizeof rotated);
  target.put(logPath).put(kRotatedSuffix);
  // rename replaces an earlier .1 file, so just one old log is kept.
  if (!target.truncated()) rename(logPath, rotated);
}

void openLog(const char* tag) {
  char logPath[PATH_MAX + 32];
  if (!pathIn(kLogName, logPath, sizeof logPath)) return;
  rotateLogIfLarge(logPath);
  const int fd = open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // Published before the START line, which writeLine would drop without it. The descriptor then
  // stays open, so a crash handler need not open the log.
  gLogFd.store(fd);
  std::string start = "tag=";
  start += tag == nullptr ? "" : tag;
  start.resize(utf8PrefixLength(start.c_str(), kStartTextMax));
  writeLine("START", start.c_str(), false);
}

void installHandlers() {
  // The first backtrace() loads the unwinder; do it now, not inside a handler.
  void* frames[1];
  backtrace(frames, 1);
  // Must be set before the next call, which does nothing while it is 0. This thread thus tries to
  // get its signal stack before the first handler goes in.
  gHandlersReady.store(1);
  prepareThreadForCrashes();
  struct sigaction crash {};
  crash.sa_sigaction = onCrashSignal;
  // SA_ONSTACK has effect only on threads that have a signal stack; on others the handler runs on
  // the normal stack. Hence the calls to prepareThreadForCrashes in the exports that load models
  // or make states.
  crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&crash.sa_mask);
  for (int signal : kCrashSignals) sigaction(signal, &crash, nullptr);
  struct sigaction abortAction {};
  abortAction.sa_handler = onAbortSignal;
  abortAction.sa_flags = SA_ONSTACK;
  sigemptyset(&abortAction.sa_mask);
  sigaction(SIGABRT, &abortAction, nullptr);
  std::set_terminate(onTerminate);
  ggml_set_abort_callback(onGgmlAbort);
  ggml_log_set(onGgmlLog, nullptr);
  std::atexit(onExit);
}

// Ends the process with an invalid memory access inside this library.
// The null store is the point, so the undefined-behaviour checker leaves it be.
[[noreturn]] __attribute__((noinline, no_sanitize_undefined)) void accessViolation() {
  // Both volatiles are needed: one makes the compiler read the pointer instead of knowing it is
  // null, the other keeps the store.
  volatile int* volatile target = nullptr;
  *target = 1;
  std::abort();
}

}  // namespace

void crashLog(const char* kind, const char* text) { writeLine(kind, text, false); }

void prepareThreadForCrashes() {
  if (gHandlersReady.load() == 0) return;
  // The stack is made on a thread's first call here and removed when the thread ends. Calls made
  // before the handlers are ready return above without using up that first time.
  swallowing([] { thread_local ThreadSignalStack stack; });
}

}  // namespace vn::bridge

using namespace vn::bridge;

extern "C" {

VN_API int32_t vn_crash_guard_install(const char* folder, const char* tag) {
  if (gInstalled.exchange(1) != 0) return 1;
  if (folder == nullptr || folder[0] == '\0') return 0;
  FixedText stored(gFolder, sizeof gFolder);
  stored.put(folder);
  // A cut folder would name a different place. Emptied, it makes pathIn refuse, so no log or dump
  // is written while the handlers still go in.
  if (stored.truncated()) gFolder[0] = '\0';
  mkdir(folder, 0777);
  // Every step before the handlers is best effort; the handlers go in regardless.
  swallowing([&] { openLog(tag); });
  installHandlers();
  return 1;
}

VN_API void vn_crash_guard_log(const char* text) {
  if (text == nullptr) return;
  swallowing([&] { crashLog("CRUMB", text); });
}

VN_API void vn_crash_guard_test_crash(int32_t kind) {
  // Once the guard is installed, kind 1 goes through onAbortSignal; any other value stores to
  // address 0 and goes through onCrashSignal as SIGSEGV.
  if (kind == 1) std::abort();
  accessViolation();
}

}  // extern "C"
