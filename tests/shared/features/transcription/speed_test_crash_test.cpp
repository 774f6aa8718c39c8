// The speed test's crash hook for real: a child process runs a test with
// VARNOLET_SPEED_TEST_CRASH set and dies in the bridge at the asked
// candidate; the next start's store finds the marker and keeps that
// candidate as bad for this hardware, so it is never tried again.
#include "shared/core/prefs/preference_store.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "shared/core/whisper/varnolet_ffi.h"
#include "shared/features/transcription/speed_test_crash.h"
#include "tests/shared/features/transcription/speed_test_support.h"
#include "tests/support/await_task.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vn::transcription {
namespace {

using vn::test::await;

constexpr char kChildFolder[] = "VN_SPEED_CRASH_FOLDER";
const whisper::DesktopEnginePrefs kProcessorPrefs{std::nullopt, false};

QString markerIn(const QString& folder) { return QDir(folder).filePath(whisper::SpeedTestStore::kMarkerFileName); }
QString prefsIn(const QString& folder) { return QDir(folder).filePath(QStringLiteral("prefs.json")); }
whisper::SpeedKey processorKey() {
  return whisper::SpeedKey::of(whisper::HardwareRead::processorOnly(), kProcessorPrefs, false);
}

// Only as the crash test's child: a test on steady rigs whose second piece
// pays off, so the candidate with two pieces is reached.
TEST(SpeedTestCrashChild, RunsUntilTheAskedCandidateCrashes) {
  const QString folder = qEnvironmentVariable(kChildFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "runs as the child of the crash recovery test";
  whisper::VarnoletFfi::setSearchFolder(vn::test::stageDir());
  auto store = await(whisper::SpeedTestStore::open(prefs::PreferenceStore::openFile(prefsIn(folder)), markerIn(folder)));
  whisper::SpeedTestRunnerParts parts = test::steadyParts(store, std::make_shared<test::RigScript>());
  parts.crashIfAsked = [](const QString& label) { crashIfAsked(label); };
  auto runner = std::make_shared<whisper::SpeedTestRunner>(std::move(parts));
  await(runner->run(false, false, whisper::HardwareRead::processorOnly(), processorKey(), kProcessorPrefs,
                    test::smallSample()));
  ADD_FAILURE() << "the test ran to its end";
}

TEST(SpeedTestCrashRecovery, TheCandidateThatCrashedIsBadAfterTheRestart) {
  QTemporaryDir folder;
  QProcessEnvironment env;
  env.insert(QString::fromLatin1(kChildFolder), folder.path());
  env.insert(QString::fromLatin1(kSpeedTestCrashVariable), QStringLiteral(" 2 "));
  const vn::test::ProcessResult child = vn::test::run(
      QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SpeedTestCrashChild.*")}, 120000, env);
  ASSERT_FALSE(child.timedOut);
  ASSERT_TRUE(child.crashed) << child.out.toStdString() << child.err.toStdString();
  ASSERT_TRUE(QFile::exists(markerIn(folder.path()))) << "the marker names the candidate that was under test";

  auto store = await(whisper::SpeedTestStore::open(prefs::PreferenceStore::openFile(prefsIn(folder.path())),
                                                   markerIn(folder.path())));
  const std::set<QString> bad = store->badFor(processorKey().fingerprint);
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_TRUE(bad.begin()->endsWith(QStringLiteral("|cpu|2"))) << bad.begin()->toStdString();
  EXPECT_FALSE(QFile::exists(markerIn(folder.path()))) << "the recovery removes the marker";

  whisper::SpeedTestRunner planner(test::steadyParts(store, std::make_shared<test::RigScript>()));
  const whisper::SpeedTestPlan plan = planner.plan(false, false, whisper::HardwareRead::processorOnly(),
                                                   processorKey(), kProcessorPrefs);
  for (const whisper::ModelPlan& model : plan.models) {
    for (const whisper::DevicePlan& device : model.devices) {
      if (whisper::candidateId(model.model, device.device, 2) != *bad.begin()) continue;
      EXPECT_LT(device.maxPieces, 2) << "the bad candidate's piece count is not planned again";
    }
  }
}

}  // namespace
}  // namespace vn::transcription
