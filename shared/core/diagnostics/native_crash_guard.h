// The bridge library's native crash guard: installed once at start-up; a
// missing bridge only disables it.
#pragma once

#include <QCoro/QCoroTask>
#include <QProcessEnvironment>
#include <QString>

namespace vn::diagnostics {

class NativeCrashGuard {
 public:
  // Loads the bridge (first use of its bindings) and installs the guard over
  // the diagnostics folder with the tag "varnolet-desktop pid=<pid>". Answers
  // whether the guard is active; a failure is printed as
  // "NativeCrashGuard unavailable: ", logged as "native-crash-guard", and
  // answers false.
  static QCoro::Task<bool> install();
  // False when the environment holds "XCTestConfigurationFilePath".
  static bool shouldInstall(const QProcessEnvironment& environment);
  // One line into the guard's session log while the guard is active;
  // nothing otherwise. Failures are ignored.
  static void crumb(const QString& text);
  static bool active();
  static void resetForTests();
};

}  // namespace vn::diagnostics
