// The bridge library's native crash guard: installed once at start-up; a
// missing bridge only disables it.
#pragma once

#include <QCoro/QCoroTask>
#include <QProcessEnvironment>
#include <QString>

#include <cstdint>
#include <functional>

namespace vn::storage {
class AppPaths;
}

namespace vn::diagnostics {

// How a desktop session ended, as its own lines in the guard's session log
// tell: closed (its exit line), crashed (a crash or abort line), or cut off
// (neither: the process was killed or the power went); unknown without a log
// or a start line of a desktop session.
enum class SessionEnd { unknown, closed, crashed, cutOff };

// A session that was closed, or cut off by a kill or a power loss, did not die
// inside native code; an unknown end may have.
inline bool endedWithoutCrash(SessionEnd end) { return end == SessionEnd::closed || end == SessionEnd::cutOff; }

// The bridge's two crash-guard entry points. The bindings of the bridge build
// on this log, so the start-up hands them in.
struct CrashGuardBindings {
  // 1 when the guard is installed over `folder`; throws when the bridge cannot load.
  std::function<std::int32_t(const QString& folder, const QString& tag)> install;
  // One line into the guard's session log.
  std::function<void(const QString& text)> log;
};

class NativeCrashGuard {
 public:
  // Loads the bridge (first use of `bindings`) and installs the guard over
  // the diagnostics folder of `paths` (read before the first wait) with the
  // tag "varnolet-desktop pid=<pid>". Answers
  // whether the guard is active; a failure is printed as
  // "NativeCrashGuard unavailable: ", logged as "native-crash-guard", and
  // answers false.
  static QCoro::Task<bool> install(const storage::AppPaths& paths, CrashGuardBindings bindings);
  // False when the environment holds "XCTestConfigurationFilePath".
  static bool shouldInstall(const QProcessEnvironment& environment);
  // One line into the guard's session log while the guard is active;
  // nothing otherwise. Failures are ignored.
  static void crumb(const QString& text);
  static bool active();
  // How the desktop session before this one ended; read by install() before
  // this session's own start line goes in (unknown before that, or when the
  // guard is not installed).
  static SessionEnd previousSessionEnd();
  // The end of the last desktop session in the session log of `folder`.
  static SessionEnd readLastSessionEnd(const QString& folder);
  static void resetForTests();
};

}  // namespace vn::diagnostics
