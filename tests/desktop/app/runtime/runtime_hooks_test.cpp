// The boot recovery's ten steps, the runtime hooks' first-frame start, the
// listening recorder and transcript refreshes.
#include "desktop/app/runtime_service.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/state/frame_scheduler.h"
#include "desktop/app/listening_recorder.h"
#include "desktop/app/runtime/real_services.h"
#include "desktop/app/runtime/runtime_hooks.h"
#include "desktop/data/settings/real_settings_repository.h"
#include "desktop/features/library/reach/folder_reach.h"
#include "desktop/services/phone/phone_engine_wiring.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/lifecycle/app_lifecycle.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_source.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "shared/features/badges/badge_engine.h"
#include "tests/support/audio/fake_audio_player.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/wait_until.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/transcript_views/transcript_views_probe.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::runtime {
namespace {

using state::frameSchedulerProvider;
using app::ListeningRecorder;
using app::listeningRecorderProvider;
using app::ListeningServices;
using app::listeningServicesProvider;
using libraryscreen::RebaseGrant;
using libraryscreen::rebaseGrantProvider;
using app::RuntimeService;
using phone::transcriptionRestoredProvider;
using libraryimport::FolderAccessReport;
using libraryimport::folderAccessReportProvider;
using libraryimport::FolderGrant;
using libraryimport::FolderGrants;
using libraryimport::FolderGrantSources;
using libraryimport::folderGrantsProvider;
using libraryimport::FolderGrantStore;

using namespace std::chrono_literals;
using diagnostics::AppLog;

// Step names in running order, joined by commas without spaces, so the string compares directly
// both with the names joined from steps() and with the breadcrumb's ran= part. Adjacent literals
// are glued together, so a fragment that is not the last has to end in a comma.
const QString kAllSteps =
    "folder-access,speed-test-recover,repair-transcript-files,reconcile-transcript-flags,"
    "finish-interrupted-deletions,resume-interrupted-imports,prepare-resume-set,restore-transcription,"
    "phone-jobs-recover,bundle-import";

// Gives a test its own temporary folder, an application log written into it and a preference store
// in memory. Registries are locals of the test bodies, so they are gone before TearDown closes the
// log.
class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Built here and not as a plain member because the log needs the path of dir_, and closed
    // again in TearDown while that folder still exists.
    log_.emplace(dir_.path());
  }
  void TearDown() override {
    log_.reset();
  }
  // A registry whose recovery services the test fills in.
  std::unique_ptr<services::Registry> registryWith(std::shared_ptr<BootRecoveryServices> svc,
                                                   std::vector<services::Override> more = {}) {
    // The shared overrides go in behind the test's own. The recovery services are handed over as a
    // shared pointer, so a test can swap a callback in svc after the registry exists, and the next
    // step run uses the new one.
    more.push_back(bootRecoveryServicesProvider.overrideWithValue(svc));
    more.push_back(prefs::sharedPrefsProvider.overrideWithValue(store_));
    more.push_back(log_->pathsOverride());
    return std::make_unique<services::Registry>(std::move(more));
  }
  // Takes a new snapshot of the log on a call, so a test that runs more steps has to call it again
  // to see their lines.
  std::vector<nlohmann::json> logLines() { return vn::test::appLogLines(dir_.path()); }
  QTemporaryDir dir_;
  std::optional<test::ScopedAppLog> log_;
  // Shared by the registries a test makes, so a flag saved by one recovery run is visible to the
  // next.
  std::shared_ptr<prefs::PreferenceStore> store_ = prefs::PreferenceStore::inMemory();
};

// Default-constructed services are enough here: a step whose callback was not set still finishes
// and is reported under ran=.
TEST_F(RecoveryTest, AllTenStepsRunInOrderAndEndWithABreadcrumb) {
  auto registry = registryWith(std::make_shared<BootRecoveryServices>());
  auto recovery = realBootRecovery(*registry);
  QStringList names;
  for (const auto& step : recovery.steps()) names << step.name;
  EXPECT_EQ(names.join(','), kAllSteps);
  test::await(recovery.run());
  // The ring keeps breadcrumbs cut to 120 characters.
  EXPECT_EQ(AppLog::breadcrumbs().last(), AppLog::truncate("boot recovery: ran=" + kAllSteps, AppLog::kCrumbLimit));
  EXPECT_TRUE(registry->read(transcriptionRestoredProvider)->isOpen());
  // This flag marks prepare-resume-set as done in the preference store; the second run in the next
  // test depends on it.
  EXPECT_EQ(store_->getBool("desktop_resume_set_prepared_v1"), true);
}

// Two steps fail, one in the middle and one at the end, so the test shows both that later steps go
// on and that a failure does not escape from run().
TEST_F(RecoveryTest, AFailingStepIsLoggedAndTheOthersStillRun) {
  auto svc = std::make_shared<BootRecoveryServices>();
  int forgot = 0;
  svc->forgetPersistedPending = [&]() -> QCoro::Task<void> {
    ++forgot;
    co_return;
  };
  // The co_return after the throw is unreachable but needed: it makes the lambda a coroutine, so
  // the exception is kept in the task and appears where the step awaits it. Without it the lambda
  // would be an ordinary function that throws during the call itself.
  svc->recoverBundleImports = []() -> QCoro::Task<void> { throw std::runtime_error("journal unreadable"); co_return; };
  svc->restoreAtBoot = []() -> QCoro::Task<void> { throw std::runtime_error("queue file broken"); co_return; };
  auto registry = registryWith(svc);
  test::await(realBootRecovery(*registry).run());
  // A failed step moves from the ran= list to failed=, in running order. The cut at 120 characters
  // comes before failed=, so the names of the two failures are checked through the log features
  // further down.
  EXPECT_EQ(AppLog::breadcrumbs().last(),
            AppLog::truncate("boot recovery: ran=folder-access,speed-test-recover,repair-transcript-files,"
                             "reconcile-transcript-flags,finish-interrupted-deletions,resume-interrupted-imports,"
                             "prepare-resume-set,phone-jobs-recover failed=restore-transcription,bundle-import",
                             AppLog::kCrumbLimit));
  EXPECT_TRUE(registry->read(transcriptionRestoredProvider)->isOpen()) << "the restore signal completes on failure";
  std::vector<std::string> features;
  // A failed step logs under "boot-recovery:" plus its own name, so two failures give exactly two
  // lines, in the order the steps ran.
  for (const auto& l : logLines()) features.push_back(l["feature"]);
  EXPECT_EQ(features, (std::vector<std::string>{"boot-recovery:restore-transcription", "boot-recovery:bundle-import"}));

  // A second recovery over the same registry and store stands for the next launch. The first run
  // already saved the flag, so the callback is not called again and the count stays at 1.
  test::await(realBootRecovery(*registry).run());
  EXPECT_EQ(forgot, 1) << "prepare-resume-set runs once per installation";
}

// Checks an order between two parts: the settings repository pushes the saved model and GPU choice
// to the engine, and the restored jobs must start after that, or they would run with the wrong
// engine settings.
TEST_F(RecoveryTest, SavedEngineChoicesReachTheEngineBeforeJobsResume) {
  auto svc = std::make_shared<BootRecoveryServices>();
  QStringList order;
  svc->restoreAtBoot = [&]() -> QCoro::Task<void> {
    order << "restore";
    co_return;
  };
  // Both choices must be in the store before the recovery runs, since the repository reads them
  // from there when it is built.
  test::await(store_->setString("desktop_engine_model", "tiny"));
  test::await(store_->setBool("desktop_use_gpu", false));
  // The repository needs the registry, which does not exist until registryWith returns. The
  // factory therefore captures this pointer by reference and follows it when the repository is
  // first read.
  services::Registry* self = nullptr;
  auto registry = registryWith(
      svc, {settings::settingsRepositoryProvider.overrideWith([&](services::Ref&) {
        // The last argument is the engine callback. It writes the model and adds "+gpu" when the
        // GPU is on, so model tiny with the GPU off is recorded as "engine tiny".
        return std::make_shared<settings::RealSettingsRepository>(
            *self, [] { return 0; },
            [&](const settings::AppSettings& s) { order << ("engine " + s.engineModel + (s.useGpu ? "+gpu" : "")); });
      })});
  // Has to be set before run(), because the factory above dereferences it as soon as a step reads
  // the settings.
  self = registry.get();
  test::await(realBootRecovery(*registry).run());
  // One engine entry and one restore entry: the choices are applied once, not again when the jobs
  // resume.
  EXPECT_EQ(order, (QStringList{"engine tiny", "restore"}));
}

// Uses the real data wiring, so the step finds the engine and its files the way the application
// does. A marker left on disk stands for a speed test that did not get to its end.
TEST_F(RecoveryTest, TheSpeedTestStepOpensTheEnginesStoreOnce) {
  qputenv("VARNOLET_FORCE_CPU", "1");  // the card may not be used: no probe starts
  // The path has to match the one the store works out for itself, which the markerFile()
  // comparison below confirms.
  const QString marker = QDir(log_->paths()->appDocumentsRoot()).filePath("speed_test_candidate.json");
  QFile f(marker);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The marker names the candidate that was being tried and the fingerprint it was tried under.
  // Recovery turns this into a bad entry: badFor("fp") then holds turbo|gpu0|1, and the file is
  // removed.
  f.write("{\"key\":\"k#auto#gpu#e2\",\"fingerprint\":\"fp\",\"candidate\":\"turbo|gpu0|1\",\"at\":\"x\"}");
  f.close();
  services::Registry registry(realDataOverrides(log_->paths(), store_));
  const std::shared_ptr<whisper::DesktopEngine> engine = registry.read(whisper::desktopEngineProvider);

  test::await(recoverSpeedTest(registry));
  // Kept to compare pointers later: the second recoverSpeedTest must leave this same store in
  // place and not open another.
  const auto opened = engine->speedTestStore();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->markerFile(), marker);
  EXPECT_FALSE(QFile::exists(marker)) << "the store recovered from the marker";
  EXPECT_TRUE(opened->badFor("fp").contains("turbo|gpu0|1"));
  test::await(recoverSpeedTest(registry));
  EXPECT_EQ(engine->speedTestStore(), opened) << "once";
  // The store belongs to an engine and the engine to its registry, so a new registry over the same
  // paths starts with a null store until its own recovery step has run.
  EXPECT_EQ(services::Registry(realDataOverrides(log_->paths(), store_)).read(whisper::desktopEngineProvider)->speedTestStore(), nullptr)
      << "another registry's engine has not opened one";

  // The environment belongs to the whole process, so the setting is taken back for the tests that
  // follow.
  qunsetenv("VARNOLET_FORCE_CPU");
}

// A lock that does nothing but count its releases in the test's own variable, which has to outlive
// the lock because it is held by reference.
class HeldLock : public HeldTranscriptionLock {
 public:
  explicit HeldLock(int& released) : released_(released) {}
  QCoro::Task<void> release() override {
    ++released_;
    co_return;
  }
  int& released_;
};

// Goes through three calls of the step on one registry: the lock is taken, the repair is slow with
// a failing side query, and the repair itself fails.
TEST_F(RecoveryTest, TranscriptRepairRespectsTheLockAndWarnsWhenSlow) {
  auto svc = std::make_shared<BootRecoveryServices>();
  // A null pointer is the answer for a lock held elsewhere. The step then logs one line and
  // returns normally, leaving the repair to a later launch.
  svc->tryAcquireTranscriptionLock = []() -> QCoro::Task<std::shared_ptr<HeldTranscriptionLock>> { co_return std::shared_ptr<HeldTranscriptionLock>(); };
  auto registry = registryWith(svc);
  test::await(repairTranscriptFilesStep(*registry));
  auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["feature"], "boot-recovery");
  EXPECT_EQ(lines[0]["error"], "repair-transcript-files: a transcription holds the lock; the next launch repairs");

  int released = 0;
  std::set<QString> seenDeleted;
  svc->tryAcquireTranscriptionLock = [&]() -> QCoro::Task<std::shared_ptr<HeldTranscriptionLock>> {
    co_return std::make_shared<HeldLock>(released);
  };
  // Failing to list the deleted books is not fatal: the step logs it and still calls the repair,
  // here with an empty set.
  svc->deletedBookIds = []() -> QCoro::Task<std::vector<QString>> { throw std::out_of_range("no table"); co_return {}; };
  svc->repairTranscriptFiles = [&](std::set<QString> deleted, std::set<QString>) -> QCoro::Task<RestoredTranscripts> {
    seenDeleted = deleted;
    // Sleeps 120 ms against the 50 ms limit passed below, so the warning is due while the repair
    // is still running.
    co_await QCoro::sleepFor(120ms);
    co_return RestoredTranscripts{};
  };
  // The second argument is the time after which the step warns. It does not cancel the repair: the
  // step still waits for it to end and then releases the lock.
  test::await(repairTranscriptFilesStep(*registry, 50ms));
  lines = logLines();
  // The log grows across the calls: one line from the refused lock, then the failed book query,
  // then the slow warning, in the order they happened.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1]["feature"], "boot-recovery:repair-transcript-files");
  EXPECT_EQ(lines[1]["error"], "std::out_of_range") << "the deleted-books failure is named by its type";
  EXPECT_EQ(lines[2]["error"], "repair-transcript-files still running after 50 ms; the later steps wait");
  EXPECT_TRUE(seenDeleted.empty());
  EXPECT_EQ(released, 1);

  svc->repairTranscriptFiles = [](std::set<QString>, std::set<QString>) -> QCoro::Task<RestoredTranscripts> {
    throw std::runtime_error("disk gone");
    co_return {};
  };
  // With a limit of one second the immediate failure comes first. Unlike the failing book query, a
  // failing repair leaves the step as an exception.
  EXPECT_THROW(test::await(repairTranscriptFilesStep(*registry, 1s)), std::runtime_error);
  EXPECT_EQ(released, 2) << "the lock is released before the failure goes on";
}

// The step has three parts in a row: follow the moved folders, migrate the grants, sweep out those
// nothing needs. A failed move is logged and passed over, while a failed migration ends the step
// before the sweep.
TEST_F(RecoveryTest, FolderAccessFollowsMovedFoldersEvenWhenTheMigrationFails) {
  // Grants of an earlier launch, not yet migrated; nothing needs /old/unused.
  auto store = std::make_shared<FolderGrantStore>(nullptr);
  test::await(store->save({FolderGrant{"/old/a", "/old/a", 1}, FolderGrant{"/old/unused", "/old/unused", 2}}));
  auto grants = std::make_shared<FolderGrants>(std::make_shared<libraryimport::PathFolderAccess>(), store);
  FolderAccessReport report;
  // Two folders moved. The order matters, because the first one is made to fail below and the
  // second must still be followed.
  report.moved = {{FolderGrant{"/old/a", "/old/a", 1}, "/new/a"}, {FolderGrant{"/old/b", "/old/b", 1}, "/new/b"}};
  // Makes the library roots unreadable for the first pass and readable for the second, with no
  // change to the registry.
  bool rootsReadable = false;
  FolderGrantSources sources;
  sources.libraryRoots = [&]() -> QCoro::Task<QStringList> {
    if (!rootsReadable) throw std::runtime_error("folder grants: the import index cannot be read");
    co_return QStringList{};
  };
  // One audio file below /old/a is what keeps that grant alive in the sweep; no file or root lies
  // below /old/unused.
  sources.audioFiles = []() -> QCoro::Task<QStringList> { co_return QStringList{"/old/a/1.mp3"}; };
  std::vector<QString> rebased;
  auto registry = registryWith(
      std::make_shared<BootRecoveryServices>(),
      {folderGrantsProvider.overrideWithValue(grants), folderAccessReportProvider.overrideWithValue(report),
       folderGrantSourcesProvider.overrideWithValue(sources),
       repositories::launchedAtProvider.overrideWithValue(QDateTime::fromMSecsSinceEpoch(100)),
       rebaseGrantProvider.overrideWithValue(RebaseGrant([&](FolderGrant g, QString to) -> QCoro::Task<void> {
         // Recorded before the throw, so an attempt that fails shows up in the list too.
         rebased.push_back(g.path + "->" + to);
         if (g.path == "/old/a") throw std::runtime_error("busy");
         co_return;
       }))});
  // The exception is the one from the unreadable roots. The "busy" failure of the first folder was
  // already caught, and is found in the log below.
  EXPECT_THROW(test::await(folderAccessStep(*registry)), std::runtime_error);
  EXPECT_EQ(rebased, (std::vector<QString>{"/old/a->/new/a", "/old/b->/new/b"}));
  EXPECT_EQ(grants->grants().size(), 2u) << "the sweep is skipped";
  EXPECT_FALSE(store->migrated());
  EXPECT_EQ(logLines().at(0)["feature"], "folder access: follow a moved folder");

  rootsReadable = true;
  test::await(folderAccessStep(*registry));
  EXPECT_TRUE(store->migrated());
  // Of the two grants, /old/a stays because 1.mp3 lies in it. Its path is unchanged, since the
  // rebase callback of this test records the move without touching the store.
  ASSERT_EQ(grants->grants().size(), 1u) << "the sweep gave back the grant nothing needs";
  EXPECT_EQ(grants->grants()[0].path, "/old/a");
}

// The hooks do their work in two stages: building them creates the listening recorder at once,
// while the boot recovery waits for the first drawn frame.
TEST_F(RecoveryTest, HooksStartTheRecoveryAfterTheFirstFrameOnce) {
  services::Registry registry({runtimeHooksProvider.overrideWith(realRuntimeHooks),
                               prefs::sharedPrefsProvider.overrideWithValue(store_)});
  auto scheduler = registry.read(frameSchedulerProvider);
  // Puts the frames in the test's hands: the first one is the frameDrawn() call further down.
  scheduler->setDrivenByView(true);
  registry.read(runtimeHooksProvider);
  EXPECT_TRUE(registry.exists(listeningRecorderProvider));
  EXPECT_FALSE(registry.exists(bootRecoveryProvider)) << "nothing before the frame";
  // The library's steps read a real database: wait for the recovery's crumb.
  AppLog::breadcrumb("test: first frame");
  // Breadcrumbs are shared by the process and may hold the recovery of an earlier test, so the
  // search starts behind the last marker. With the marker at index 4 it begins at 5; without a
  // marker lastIndexOf gives -1, and the loop condition stops it at once.
  const auto recoveryCrumb = [] {
    const QStringList crumbs = AppLog::breadcrumbs();
    const qsizetype marker = crumbs.lastIndexOf("test: first frame");
    for (qsizetype i = marker + 1; marker >= 0 && i < crumbs.size(); ++i) {
      if (crumbs[i].startsWith("boot recovery: ran=")) return crumbs[i];
    }
    return QString();
  };
  scheduler->frameDrawn();
  ASSERT_TRUE(test::waitUntil([&] { return !recoveryCrumb().isEmpty(); }, 60s));
  EXPECT_TRUE(recoveryCrumb().startsWith("boot recovery: ran=folder-access")) << recoveryCrumb().toStdString();
  const auto before = AppLog::breadcrumbs().size();
  scheduler->frameDrawn();
  // Leaves time for a second run, if one had been started, to write its breadcrumb; otherwise the
  // unchanged count would prove nothing.
  test::await(QCoro::sleepFor(20ms));
  EXPECT_EQ(AppLog::breadcrumbs().size(), before) << "one run per build of the hooks";
  {
    // The finished run gave back every claim it took on this build: the cell,
    // its clean-up and this read are what still hold it. One claim too few
    // frees the build while the clean-up still refers to it.
    const std::shared_ptr<void> hooks = registry.read(runtimeHooksProvider);
    EXPECT_EQ(hooks.use_count(), 3);
  }

  // A build that is gone by the time its frame is drawn starts nothing.
  registry.invalidate(runtimeHooksProvider);
  // Builds the hooks anew, which waits for a frame again, and drops them before that frame comes.
  // The frame must then find nothing to start.
  registry.read(runtimeHooksProvider);
  registry.invalidate(runtimeHooksProvider);
  scheduler->frameDrawn();
  test::await(QCoro::sleepFor(20ms));
  EXPECT_EQ(AppLog::breadcrumbs().size(), before);

  // Without overrides the provider's own default applies, which is a null pointer, and reading it
  // builds no recorder.
  services::Registry demo;
  EXPECT_EQ(demo.read(runtimeHooksProvider), nullptr) << "the demo set starts nothing";
  EXPECT_FALSE(demo.exists(listeningRecorderProvider));

  // The badge engine the hooks started reads the test's database in the
  // background: its first pass ends here, not in the next test.
  if (registry.exists(badges::badgeEngineProvider)) test::await(registry.read(badges::badgeEngineProvider)->initialBackfill());
}

// The window closes while the recorder is still repairing old sessions. The tracker must not start
// afterwards, yet the time the application was open is still saved.
TEST_F(RecoveryTest, RecorderClosedBeforeItStartsNeverStarts) {
  auto svc = std::make_shared<ListeningServices>();
  std::vector<std::string> calls;
  // Read once when the recorder is created and again at the close, which gives the focus session
  // 1000-61000.
  qint64 now = 1000;
  svc->sessionClockMs = [&] { return now; };
  svc->repairOrphans = [&]() -> QCoro::Task<void> {
    calls.push_back("repair");
    // Keeps the start-up waiting for 30 ms, so that the close below arrives before the tracker
    // would be started.
    co_await QCoro::sleepFor(30ms);
    throw std::runtime_error("sessions table missing");
  };
  svc->startTracker = [&]() -> RuntimeService {
    calls.push_back("start");
    return std::make_shared<int>(1);
  };
  svc->endOpenSession = [&]() -> QCoro::Task<void> {
    calls.push_back("end");
    co_return;
  };
  svc->insertAppFocusSession = [&](qint64 from, qint64 to) -> QCoro::Task<void> {
    calls.push_back("focus " + std::to_string(from) + "-" + std::to_string(to));
    co_return;
  };
  ListeningRecorder recorder(svc, std::make_shared<audio::PlayerModeNotifier>());
  now = 61000;
  test::await(recorder.onWindowClose());
  // Completes although the repair threw: that failure is logged as session-orphans and does not
  // end the start-up.
  test::await(recorder.booted());
  EXPECT_FALSE(recorder.started());
  // Neither "start" nor "end" appears: with no tracker started there is no open session to end.
  EXPECT_EQ(calls, (std::vector<std::string>{"repair", "focus 1000-61000"}));
  EXPECT_EQ(logLines().at(0)["feature"], "session-orphans");
}

TEST_F(RecoveryTest, RecorderFollowsTheReadAlongView) {
  auto svc = std::make_shared<ListeningServices>();
  std::function<void(bool)> readAlong;
  auto mode = std::make_shared<audio::PlayerModeNotifier>();
  int writes = 0;
  QObject::connect(mode.get(), &services::NotifierBase::changed, [&] { ++writes; });
  svc->sessionClockMs = [] { return qint64(0); };
  // Keeps the callback so the test can play the view, and calls it with false straight away. The
  // mode is cover already, so this first report causes no write.
  svc->watchReadAlongVisible = [&](std::function<void(bool)> cb) -> RuntimeService {
    readAlong = cb;
    cb(false);
    return std::make_shared<int>(0);
  };
  std::vector<int> lifecycle;
  svc->onAppLifecycleChanged = [&](int state) -> QCoro::Task<void> {
    lifecycle.push_back(state);
    // The state is recorded before the throw, so the list holds 3 as well. The failure has to end
    // up in the log and not in the caller.
    if (state == 3) throw std::runtime_error("tracker gone");
    co_return;
  };
  ListeningRecorder recorder(svc, mode);
  test::await(recorder.booted());
  ASSERT_TRUE(recorder.started());
  EXPECT_EQ(writes, 0) << "the mode is written only when it differs";
  readAlong(true);
  // The repeat is deliberate: the mode is lyrics already, so the change counter stays at 1.
  readAlong(true);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(mode->state(), audio::PlayerMode::lyrics);
  readAlong(false);
  EXPECT_EQ(mode->state(), audio::PlayerMode::cover);
  recorder.onLifecycle(1);
  recorder.onLifecycle(3);
  // onLifecycle is not awaited here, so the event loop gets a moment to finish the calls and log
  // the failure.
  test::await(QCoro::sleepFor(10ms));
  EXPECT_EQ(lifecycle, (std::vector<int>{1, 3}));
  EXPECT_EQ(logLines().at(0)["feature"], "session-recorder-lifecycle");
}

// Checks the wiring of the provider and not the recorder alone: state changes of the application
// reach the tracker callback as integers, in the order they were set.
TEST_F(RecoveryTest, TheRecordersProviderPassesTheApplicationsLifecycleOn) {
  auto svc = std::make_shared<ListeningServices>();
  std::vector<int> states;
  svc->onAppLifecycleChanged = [&](int state) -> QCoro::Task<void> {
    states.push_back(state);
    co_return;
  };
  auto platform = std::make_shared<lifecycle::ManualAppLifecycle>();
  services::Registry registry(
      {listeningServicesProvider.overrideWithValue(svc),
       lifecycle::appLifecycleProvider.overrideWithValue(std::shared_ptr<lifecycle::AppLifecycle>(platform))});
  auto recorder = registry.read(listeningRecorderProvider);
  // The states are set after the start-up has ended, so the test does not depend on what happens
  // to one that comes earlier.
  test::await(recorder->booted());
  ASSERT_TRUE(recorder->started());
  platform->set(lifecycle::AppLifecycleState::inactive);
  platform->set(lifecycle::AppLifecycleState::resumed);
  ASSERT_TRUE(test::waitUntil([&] { return states.size() == 2; }));
  EXPECT_EQ(states, (std::vector<int>{static_cast<int>(lifecycle::AppLifecycleState::inactive),
                                      static_cast<int>(lifecycle::AppLifecycleState::resumed)}));
}

TEST_F(RecoveryTest, TranscriptsTheRepairRestoredReachEveryView) {
  auto svc = std::make_shared<BootRecoveryServices>();
  int released = 0;
  svc->tryAcquireTranscriptionLock = [&]() -> QCoro::Task<std::shared_ptr<HeldTranscriptionLock>> {
    co_return std::make_shared<HeldLock>(released);
  };
  svc->repairTranscriptFiles = [](std::set<QString>, std::set<QString>) -> QCoro::Task<RestoredTranscripts> {
    // The repair reports what it restored by book and chapter: chapters 2 and 5 of book b. The
    // step uses this answer to decide which views to refresh.
    co_return RestoredTranscripts{{QStringLiteral("b"), {2, 5}}};
  };
  // The views behind the probe need a library and a player, so this registry gets a database in
  // memory and a fake player.
  auto registry = registryWith(
      svc, {db::databaseProvider.overrideWith([](services::Ref& ref) {
              return db::ownDatabase(ref, vn::test::openMemoryLibrary());
            }),
            audio::audioPlayerProvider.overrideWithValue(
                std::shared_ptr<audio::AudioPlayer>(std::make_shared<vn::test::FakeAudioPlayer>()))});
  // Created before the step so that chapters 2, 3 and 5 are on view when the repair reports.
  // Chapter 3 is the control: it was not restored and must be left alone.
  vn::test::TranscriptViewsProbe probe(*registry, "b", {2, 3, 5});
  test::await(repairTranscriptFilesStep(*registry));
  EXPECT_EQ(probe.wordsEvicted(), (std::set<int>{2, 5})) << "a chapter not restored keeps its words";
  EXPECT_EQ(probe.linesReloaded(), (std::set<int>{2, 5}));
  EXPECT_TRUE(probe.playingLinesReloaded());
  EXPECT_TRUE(probe.completionComputedAgain());
}

}  // namespace
}  // namespace vn::runtime
