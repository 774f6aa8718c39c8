// varnolet_desktop: the host program. One instance per data folder; a later
// launch hands its files to it and exits. The instance runs the app module in
// its main window and, when the event loop ends, ends its own process.
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "host/command_line.h"
#include "host/host_timings.h"
#include "host/host_window.h"
#include "host/platform/mpris_controls.h"
#include "host/platform/session_end.h"
#include "shared/core/portal/system_color_scheme.h"
#include "host/single_instance.h"
#include "shared/core/platform/version.h"

namespace {

using namespace vn::host;
using vn::platform::kProductName;
using vn::platform::kVersionText;

constexpr char kWindowTitle[] = "Varnolet";
constexpr QPoint kWindowOrigin(10, 10);
constexpr QSize kWindowSize(1280, 720);
// Ends the process if the shutdown below hangs.
void startExitWatchdog(std::chrono::milliseconds limit) {
  std::thread([limit] {
    std::this_thread::sleep_for(limit);
    ::_exit(0);
  }).detach();
}

// A display to open, or a platform chosen outright (offscreen, a test's).
bool displayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (!qEnvironmentVariableIsEmpty(name)) return true;
  }
  return false;
}

// While QApplication opens the display: a display that cannot be opened
// ends the run with a line that says what to do and the exit code 1, not
// Qt's own text and an abort.
void displayFailed(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    return;
  }
  const QString display = qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY"));
  std::fprintf(stderr,
               "varnolet_desktop: cannot open the display \"%s\". Check that the desktop session is running, or "
               "start it under a virtual display (xvfb-run).\n",
               qUtf8Printable(display));
  std::fflush(stderr);
  ::_exit(1);
}

int runSecondInstance(int argc, char** argv, const QStringList& arguments, const QString& socketPath,
                      const ForwardOptions& options) {
  QCoreApplication app(argc, argv);
  if (forwardArguments(fileArguments(arguments), socketPath, options)) return 0;
  // The files did not reach the running Varnolet; whoever started this one
  // is told, and the exit code says so.
  std::fprintf(stderr,
               "varnolet_desktop: Varnolet is already running for this library but did not answer; "
               "the files were not opened. Try again, or quit the other Varnolet first.\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const QStringList arguments = commandLineArguments(argc, argv);
  // Qt sees only the program's name: every argument belongs to the module,
  // and none may change how Qt itself starts.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};

  const HostTimings timings = hostTimings();
  InstanceClaim claim = claimSingleInstance(privateRuntimeFolder());
  if (!claim.isInstance) return runSecondInstance(qtArgc, qtArgv, arguments, claim.socketPath, timings.handOver);
  // The module takes a while to start; a session that ends meanwhile still
  // gets its orderly close once the loop runs.
  SessionEnd::catchTerminateSignal();

  if (!displayNamed()) {
    // Qt would end the process with its own abort text; this says what to do.
    std::fprintf(stderr,
                 "varnolet_desktop: no display: DISPLAY and WAYLAND_DISPLAY are unset. Start it inside a desktop "
                 "session, or under a virtual display (xvfb-run).\n");
    return 1;
  }
  const QtMessageHandler usual = qInstallMessageHandler(displayFailed);
  QApplication app(qtArgc, qtArgv);
  qInstallMessageHandler(usual);
  QCoreApplication::setApplicationName(QString::fromLatin1(kProductName));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersionText));
  // The desktop ties the window and the media controls to one application.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.varnolet.varnolet"));
  // Only the main window's end ends the loop; the module's other windows may
  // come and go.
  QApplication::setQuitOnLastWindowClosed(false);

  ForwardedFiles forwardedFiles;
  HandOverServer handOver(forwardedFiles);
  if (claim.lock && !handOver.listen(claim.socketPath)) {
    std::fprintf(stderr, "varnolet_desktop: no hand-over endpoint: %s\n", qUtf8Printable(handOver.errorString()));
  }

  vn::portal::SystemColorScheme theme(QDBusConnection::sessionBus());
  const EngineProject project{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")),
                              arguments};
  const HostServices services{
      .theme = &theme,
      .mediaControls = [](MediaControls::EventSink sink) -> std::shared_ptr<MediaControls> {
        return MprisControls::attach(QDBusConnection::sessionBus(), mprisServiceName(), std::move(sink));
      }};
  auto* window = new HostWindow(project, startModuleEngine, forwardedFiles, services, timings.window);
  if (!window->open(QString::fromLatin1(kWindowTitle), kWindowOrigin, kWindowSize)) {
    std::fprintf(stderr, "varnolet_desktop: %s\n", qUtf8Printable(window->engineError()));
    delete window;
    return 1;
  }
  window->setQuitWhenDestroyed(true);

  SessionEnd sessionEnd([window](SessionEnd::Reason reason) {
    // A terminated process must end once the module had its time to close,
    // as the system would end it; a commit request leaves that to the
    // session manager.
    if (window->sendEndSession() && reason == SessionEnd::Reason::terminate) QCoreApplication::exit(0);
  });

  app.exec();

  startExitWatchdog(timings.exitWatchdog);
  window->dispose();
  // The process ends without destructors; the runtime folder's socket and
  // lock file of this data folder go now, the socket first, so no later
  // launch hands its files to a run that is ending.
  handOver.close();
  if (claim.lock) claim.lock->removeFile();
  std::fflush(nullptr);
  // No static destructors and no module shutdown: the module's objects stay
  // as they are while the process ends.
  ::_exit(0);
}
