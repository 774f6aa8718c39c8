// The native crash guard against a stub bridge library, and without one.
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/native_crash_guard.h"
#include "shared/core/storage/path_source.h"
#include "shared/core/whisper/varnolet_ffi.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/data_folder/app_log_lines.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::diagnostics {
namespace {

CrashGuardBindings bridgeBindings() {
  return {&whisper::VarnoletFfi::crashGuardInstall, &whisper::VarnoletFfi::crashGuardLog};
}

class CrashGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLog::resetForTests();
    NativeCrashGuard::resetForTests();
    storage::setCurrentPathSource(std::make_shared<test::FixedPaths>(dir_.path()));
  }
  void TearDown() override {
    NativeCrashGuard::resetForTests();
    AppLog::resetForTests();
    storage::setCurrentPathSource(std::make_shared<storage::PlatformPaths>());
    whisper::VarnoletFfi::setSearchFolder(QCoreApplication::applicationDirPath());
  }
  QStringList stubCalls() {
    QFile f(dir_.filePath("diagnostics/stub_calls.txt"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  QTemporaryDir dir_;
};

TEST_F(CrashGuardTest, InstallsThroughTheBridgeFromItsFolder) {
  whisper::VarnoletFfi::setSearchFolder(vn::test::stagePath(QStringLiteral("tests/crash-guard-stub")));
  EXPECT_TRUE(test::await(NativeCrashGuard::install(bridgeBindings())));
  EXPECT_TRUE(NativeCrashGuard::active());
  EXPECT_TRUE(test::await(NativeCrashGuard::install(bridgeBindings()))) << "a second install answers at once";
  NativeCrashGuard::crumb("close: requested");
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
    EXPECT_FALSE(test::await(NativeCrashGuard::install(bridgeBindings())));
    console = capture.text();
  }
  EXPECT_TRUE(console.contains("NativeCrashGuard unavailable: Cannot load libvarnolet.so")) << console.toStdString();
  EXPECT_FALSE(NativeCrashGuard::active());
  EXPECT_NO_THROW(NativeCrashGuard::crumb("ignored"));

  test::await(AppLog::init());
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
  EXPECT_TRUE(test::await(NativeCrashGuard::install(bridgeBindings())));
  NativeCrashGuard::resetForTests();
  QTemporaryDir empty;
  for (const QString& folder : {empty.path(), QStringLiteral("tests/crash-guard-stub"), QString()}) {
    whisper::VarnoletFfi::setSearchFolder(folder);
    test::StderrCapture capture;
    EXPECT_FALSE(test::await(NativeCrashGuard::install(bridgeBindings()))) << folder.toStdString();
    EXPECT_TRUE(capture.text().contains("Cannot load libvarnolet.so")) << capture.text().toStdString();
  }
  EXPECT_FALSE(NativeCrashGuard::active());
}

TEST_F(CrashGuardTest, TestHarnessEnvironmentSkipsTheGuard) {
  QProcessEnvironment env;
  EXPECT_TRUE(NativeCrashGuard::shouldInstall(env));
  env.insert("XCTestConfigurationFilePath", "/x");
  EXPECT_FALSE(NativeCrashGuard::shouldInstall(env));
}

TEST_F(CrashGuardTest, DesktopDiagnosticsInstallOnceWithTheirBreadcrumbs) {
  whisper::VarnoletFfi::setSearchFolder(vn::test::stagePath(QStringLiteral("tests/crash-guard-stub")));
  test::await(installDesktopDiagnostics(bridgeBindings()));
  test::await(installDesktopDiagnostics(bridgeBindings()));
  EXPECT_EQ(AppLog::breadcrumbs(), QStringList{"desktop main: diagnostics installed"});
  EXPECT_TRUE(stubCalls().contains("CRUMB desktop main: diagnostics installing"));
  EXPECT_EQ(AppLog::filePath(), dir_.filePath("diagnostics/app.log.ndjson"));
}

}  // namespace
}  // namespace vn::diagnostics
