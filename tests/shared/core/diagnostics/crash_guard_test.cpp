// The native crash guard against a stub bridge library, and without one.
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/native_crash_guard.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/whisper/varnolet_ffi.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/data_folder/app_log_lines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

namespace vn::diagnostics {
namespace {

// Installs the native crash guard through two functions of a bridge library and checks what the
// guard leaves on disk. One group loads a stub bridge that writes its calls to a text file; the
// other starts this same test program again as a child with the real bridge and reads how that
// session ended. The library folder, the guard and AppLog are all process-wide state, so a test
// sets the search folder before it installs, and the fixture puts everything back afterwards.
CrashGuardBindings bridgeBindings() {
  return {&whisper::VarnoletFfi::crashGuardInstall, &whisper::VarnoletFfi::crashGuardLog};
}

class CrashGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLog::resetForTests();
    NativeCrashGuard::resetForTests();
  }
  void TearDown() override {
    NativeCrashGuard::resetForTests();
    AppLog::resetForTests();
    // The search folder outlives the fixture, and a test may have pointed it at a temporary folder
    // that is about to vanish.
    whisper::VarnoletFfi::setSearchFolder(QCoreApplication::applicationDirPath());
  }
  // Gives an empty list when the file does not exist, which is how it looks when the stub was
  // never installed into this folder.
  QStringList stubCalls() {
    QFile f(dir_.filePath("diagnostics/stub_calls.txt"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  QTemporaryDir dir_;
  // Built from dir_, so it must stay declared after it: members are initialised in declaration
  // order.
  std::shared_ptr<storage::AppPaths> paths_ = test::pathsIn(dir_.path());
};

TEST_F(CrashGuardTest, InstallsThroughTheBridgeFromItsFolder) {
  whisper::VarnoletFfi::setSearchFolder(vn::test::stagePath(QStringLiteral("tests/crash-guard-stub")));
  EXPECT_TRUE(test::await(NativeCrashGuard::install(*paths_, bridgeBindings())));
  EXPECT_TRUE(NativeCrashGuard::active());
  EXPECT_TRUE(test::await(NativeCrashGuard::install(*paths_, bridgeBindings()))) << "a second install answers at once";
  NativeCrashGuard::crumb("close: requested");
  // The stub writes a START line for every install that reaches it. The exact list holds one, so
  // the second install was answered without calling the bridge again.
  EXPECT_EQ(stubCalls(), (QStringList{
                             "START varnolet-desktop pid=" + QString::number(QCoreApplication::applicationPid()),
                             "CRUMB close: requested"}));
}

TEST_F(CrashGuardTest, MissingBridgeIsLoggedAndStartUpGoesOn) {
  QTemporaryDir empty;
  whisper::VarnoletFfi::setSearchFolder(empty.path());
  QString console;
  {
    test::StderrCapture capture;
    EXPECT_FALSE(test::await(NativeCrashGuard::install(*paths_, bridgeBindings())));
    console = capture.text();
  }
  EXPECT_TRUE(console.contains("NativeCrashGuard unavailable: Cannot load libvarnolet.so")) << console.toStdString();
  EXPECT_FALSE(NativeCrashGuard::active());
  EXPECT_NO_THROW(NativeCrashGuard::crumb("ignored"));

  // AppLog was not initialised when the install failed, so the failure waited as a pending line
  // and is written to the file now, as its first entry.
  test::await(AppLog::init(*paths_));
  const auto lines = vn::test::appLogLines(dir_.path());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0]["feature"], "native-crash-guard");
}

TEST_F(CrashGuardTest, TheBridgeComesFromTheProgramFolderOnly) {
  // Loaded once from its folder, the stub is known to the loader by its
  // name, and the system's search would also find the staged bridge beside
  // the test programs: neither may stand in for a bridge missing from the
  // folder.
  whisper::VarnoletFfi::setSearchFolder(vn::test::stagePath(QStringLiteral("tests/crash-guard-stub")));
  EXPECT_TRUE(test::await(NativeCrashGuard::install(*paths_, bridgeBindings())));
  // Makes the guard forget its install. Otherwise the next install would answer true at once and
  // never look for the library.
  NativeCrashGuard::resetForTests();
  QTemporaryDir empty;
  // An empty folder, a relative path and a null one must all fail. The relative path has the same
  // tail as the staged stub folder, so resolving it against some base could find a bridge.
  for (const QString& folder : {empty.path(), QStringLiteral("tests/crash-guard-stub"), QString()}) {
    whisper::VarnoletFfi::setSearchFolder(folder);
    test::StderrCapture capture;
    EXPECT_FALSE(test::await(NativeCrashGuard::install(*paths_, bridgeBindings()))) << folder.toStdString();
    EXPECT_TRUE(capture.text().contains("Cannot load libvarnolet.so")) << capture.text().toStdString();
  }
  EXPECT_FALSE(NativeCrashGuard::active());
}

TEST_F(CrashGuardTest, TestHarnessEnvironmentSkipsTheGuard) {
  // Starts out empty and does not take over the variables of the running process, so the answer
  // depends on the inserted key alone.
  QProcessEnvironment env;
  EXPECT_TRUE(NativeCrashGuard::shouldInstall(env));
  env.insert("XCTestConfigurationFilePath", "/x");
  EXPECT_FALSE(NativeCrashGuard::shouldInstall(env));
}

TEST_F(CrashGuardTest, DesktopDiagnosticsInstallOnceWithTheirBreadcrumbs) {
  whisper::VarnoletFfi::setSearchFolder(vn::test::stagePath(QStringLiteral("tests/crash-guard-stub")));
  test::await(installDesktopDiagnostics(paths_, bridgeBindings()));
  test::await(installDesktopDiagnostics(paths_, bridgeBindings()));
  // The second install adds no breadcrumb. "installing" went to the native guard and "installed"
  // to AppLog, so each is looked for in its own place.
  EXPECT_EQ(AppLog::breadcrumbs(), QStringList{"desktop main: diagnostics installed"});
  EXPECT_TRUE(stubCalls().contains("CRUMB desktop main: diagnostics installing"));
  EXPECT_EQ(AppLog::filePath(), dir_.filePath("diagnostics/app.log.ndjson"));
}

// How the last session ended, told by real processes that run the real
// bridge's guard: one closes, one crashes inside the bridge, one is killed.
constexpr char kSessionFolder[] = "VN_SESSION_END_FOLDER";
// Takes "close", "crash" or "hang"; another value falls through both checks and ends like "close".
constexpr char kSessionMode[] = "VN_SESSION_END_MODE";

// The body of the child process, written as a test so that no second program is needed. In an
// ordinary run the folder variable is unset and it skips itself.
TEST(SessionEndChild, RunsOneSession) {
  const QString folder = qEnvironmentVariable(kSessionFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "only as the child of SessionEndTest";
  whisper::VarnoletFfi::setSearchFolder(vn::test::stageDir());
  ASSERT_TRUE(test::await(NativeCrashGuard::install(*test::pathsIn(folder), bridgeBindings())));
  const QString mode = qEnvironmentVariable(kSessionMode);
  if (mode == QLatin1String("crash")) {
    // The crash is intended, so the core size limit is set to zero first to keep a core file from
    // being written.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    whisper::VarnoletFfi::crashGuardTestCrash(2);
  }
  if (mode == QLatin1String("hang")) {
    // Printed after the install, so the parent knows the guard is in place. Output to a pipe is
    // buffered, and without the flush the parent would wait in vain.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // pause() returns after a handled signal, so the loop is what keeps the process alive until it
    // is killed.
    for (;;) pause();
  }
  // "close": the program returns, and the guard writes its exit line.
}

class SessionEndTest : public CrashGuardTest {
 protected:
  QProcessEnvironment childEnv(const char* mode) {
    QProcessEnvironment env;
    env.insert(kSessionFolder, dir_.path());
    env.insert(kSessionMode, mode);
    return env;
  }
  // The filter limits the child to its one test. Without it the child would run this whole suite
  // and start children of its own.
  QStringList childArgs() { return {QStringLiteral("--gtest_filter=SessionEndChild.*")}; }
  // Works from the files in the folder, so the parent can ask without having a guard installed
  // itself.
  SessionEnd lastEnd() { return NativeCrashGuard::readLastSessionEnd(dir_.filePath("diagnostics")); }
};

TEST_F(SessionEndTest, TheLogTellsAClosedACrashedAndAKilledSessionApart) {
  EXPECT_EQ(lastEnd(), SessionEnd::unknown) << "no log yet";

  const vn::test::ProcessResult closed =
      vn::test::run(QCoreApplication::applicationFilePath(), childArgs(), 60000, childEnv("close"));
  ASSERT_EQ(closed.exitCode, 0) << closed.out.toStdString() << closed.err.toStdString();
  // The three sessions share one folder, so each answer has to come from the latest session and
  // not from those before it.
  EXPECT_EQ(lastEnd(), SessionEnd::closed);

  const vn::test::ProcessResult crashed =
      vn::test::run(QCoreApplication::applicationFilePath(), childArgs(), 60000, childEnv("crash"));
  ASSERT_TRUE(crashed.crashed) << crashed.out.toStdString() << crashed.err.toStdString();
  EXPECT_EQ(lastEnd(), SessionEnd::crashed);

  // Run by hand instead of through the helper, because it has to be killed while still running.
  QProcess hang;
  // setProcessEnvironment replaces the whole environment, so the two session variables are added
  // to a copy of the system's.
  QProcessEnvironment hangEnv = QProcessEnvironment::systemEnvironment();
  hangEnv.insert(childEnv("hang"));
  hang.setProcessEnvironment(hangEnv);
  hang.start(QCoreApplication::applicationFilePath(), childArgs());
  ASSERT_TRUE(hang.waitForStarted(30000));
  while (!hang.readAllStandardOutput().contains("ready")) {
    ASSERT_TRUE(hang.waitForReadyRead(60000)) << hang.readAllStandardError().toStdString();
  }
  hang.kill();  // SIGKILL: nothing of the process runs again
  ASSERT_TRUE(hang.waitForFinished(30000));
  // The killed child left a start line with neither an exit nor a crash line after it, and that is
  // what cutOff stands for.
  EXPECT_EQ(lastEnd(), SessionEnd::cutOff);

  // The next session reads it before its own start line goes in.
  whisper::VarnoletFfi::setSearchFolder(vn::test::stagePath(QStringLiteral("tests/crash-guard-stub")));
  EXPECT_EQ(NativeCrashGuard::previousSessionEnd(), SessionEnd::unknown);
  // The stub writes just stub_calls.txt, so the session log is still as the killed child left it.
  // The previous end is unknown until install reads it.
  EXPECT_TRUE(test::await(NativeCrashGuard::install(*paths_, bridgeBindings())));
  EXPECT_EQ(NativeCrashGuard::previousSessionEnd(), SessionEnd::cutOff);
}

TEST_F(SessionEndTest, OtherProcessesLinesAndARotatedLogDoNotHideTheSession) {
  QDir().mkpath(dir_.filePath("diagnostics"));
  // WriteOnly empties an existing file, so the second write to native_session.log replaces the
  // first.
  const auto write = [&](const QString& name, const QByteArray& text) {
    QFile file(dir_.filePath("diagnostics/" + name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  // The desktop session started before another guard's process rotated the
  // log; its crash line went on in the rotated file, beside other lines.
  write("native_session.log.1",
        "2026-01-02 10:00:00.000 pid=40 tid=40 START tag=varnolet-desktop pid=40\r\n"
        "2026-01-02 10:00:01.000 pid=41 tid=41 START tag=speed-test pid=41\r\n"
        "2026-01-02 10:00:02.000 pid=41 tid=41 EXIT clean\r\n"
        "2026-01-02 10:00:03.000 pid=40 tid=42 CRASH code=0xC0000005 addr=0x1 module=libggml.so\r\n");
  write("native_session.log", "2026-01-02 10:00:01.500 pid=43 tid=43 START tag=probe pid=43\r\n");
  // The current log has no desktop start, so the search goes on to the rotated file and finds pid
  // 40. Its crash line counts although it comes from thread 42, as lines are matched by pid; the
  // clean exit belongs to pid 41 and is passed over.
  EXPECT_EQ(lastEnd(), SessionEnd::crashed);
  write("native_session.log",
        "2026-01-02 11:00:00.000 pid=50 tid=50 START tag=varnolet-desktop pid=50\r\n"
        "2026-01-02 11:00:01.000 pid=40 tid=40 EXIT clean\r\n"
        "not a line of the guard\r\n");
  // The newest desktop session is now pid 50, with no ending of its own. The exit line of pid 40,
  // its older crash in the rotated file and the malformed line must all leave the answer
  // unchanged.
  EXPECT_EQ(lastEnd(), SessionEnd::cutOff) << "another process's exit line is not this session's";
}

}  // namespace
}  // namespace vn::diagnostics
