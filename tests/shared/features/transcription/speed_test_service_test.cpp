// The speed test service over a real speed-test store, the real desktop
// engine state, the real audio processing lease and transcription lock, a
// real model download controller against the loopback TLS server, and runners
// whose rigs answer at steady speeds.
#include "shared/core/audio_ingest/audio_processing_lease.h"
#include "shared/core/audio_ingest/audio_processing_lease_provider.h"
#include "shared/core/background/background_progress_controller.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/notifications/notification_service.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/lock/transcription_lock.h"
#include "shared/core/whisper/models/model_download_controller.h"
#include "shared/features/transcription/speed_sample.h"
#include "shared/features/transcription/speed_test_runner_factory.h"
#include "shared/features/transcription/speed_test_service.h"
#include "shared/core/util/worker/worker.h"
#include "tests/shared/core/whisper/crew/fake_bridge_control.h"
#include "tests/shared/core/whisper/model_download_support.h"
#include "tests/shared/features/transcription/speed_test_support.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

namespace vn::transcription {
namespace {

using namespace std::chrono_literals;
using vn::test::await;
using vn::test::waitUntil;
using whisper::DesktopEngine;
using whisper::EngineModel;
using whisper::SpeedTestOutcome;
using whisper::SpeedTestProblem;
using whisper::SpeedTestStage;
using whisper::SpeedTestStatus;

// Drives the speed test service through a registry whose overrides replace the sample, the queue
// and, by default, the runner factory. A test sets a flag or the rig script, calls the service,
// and then reads the outcome, the published statuses, the log and the counters. Tests that need a
// run caught midway start it as a coroutine, hold it at a promise, act, and let it go. Later tests
// go past the service itself to the model download helper, the file sizes and the decoding of the
// sample.
class NoDisplay : public background::BackgroundProgressDisplay {
 public:
  void show(const background::BgJob&, int) override {}
  void stop() override {}
};

// The engine's configuration and key() both use these preferences, so a result the service saves
// is found under the key the tests look up.
const whisper::DesktopEnginePrefs kProcessorPrefs{std::nullopt, false};

// The queue as the settings run sees it: declines while busy, counts held stops.
struct QueueDouble {
  // Read through the shared pointer at each call, so a test can flip it after the registry was
  // built.
  bool busy = false;
  int holds = 0;
  int ran = 0;
};

// As a coroutine it does not throw at the call: the error is kept in the task and surfaces where
// the loader's task is awaited.
QCoro::Task<whisper::SpeedSample> sampleOrFail(bool works) {
  if (!works) throw std::logic_error("the client binds the speed test sample");
  co_return test::smallSample();
}

// The queue and the action are taken by value because the coroutine frame has to keep them alive
// across the await. An empty answer means the queue declined and the action was never called; an
// action that ran gives its own outcome, even a failed one.
QCoro::Task<std::optional<SpeedTestOutcome>> runUnlessBusy(std::shared_ptr<QueueDouble> queue,
                                                           SpeedTestQueue::Action action) {
  if (queue->busy) co_return std::nullopt;
  ++queue->ran;
  QCoro::Task<SpeedTestOutcome> running = action();
  const SpeedTestOutcome outcome = co_await std::move(running);
  co_return outcome;
}

class SpeedTestServiceTest : public whisper::DownloadFixture {
 protected:
  // The base comes first because the log and the store are placed in its folder. The store reaches
  // the service by way of the engine, which is why tests attach and detach it there.
  void SetUp() override {
    DownloadFixture::SetUp();
    log_.emplace(dir_.filePath(QStringLiteral("support")));
    engine_ = std::make_shared<DesktopEngine>();
    engine_->configure(kProcessorPrefs);
    store_ = await(whisper::SpeedTestStore::open(prefs_, dir_.filePath(QStringLiteral("speed_test_candidate.json"))));
    engine_->attachSpeedTestStore(store_);
  }
  // The registry goes first: its overrides hold the engine and the log's paths, and its lambdas
  // reach into this fixture.
  void TearDown() override {
    registry_.reset();
    engine_.reset();
    log_.reset();
  }

  // Built on the first call and kept, so all helpers of a test talk to one service. It needs log_
  // and engine_, so it cannot be called before SetUp. The flags sampleWorks_ and factoryFails_ and
  // the hook onMake_ are read inside the lambdas at the time of use, so they may change between
  // runs.
  services::Registry& registry() {
    if (!registry_) {
      std::vector<services::Override> overrides = modelOverrides();
      overrides.push_back(speedTestSampleProvider.overrideWith([this](services::Ref&) -> SpeedSampleLoader {
        return [this] { return sampleOrFail(sampleWorks_); };
      }));
      // With realFactory_ set, the provider gets no override and its default factory makes the
      // runners.
      if (!realFactory_) {
        overrides.push_back(speedTestRunnerFactoryProvider.overrideWith([this](services::Ref&) -> SpeedTestRunnerFactory {
          return [this](SpeedTestStatusCallback onStatus) {
            // Counting and the hook come before the throw, so made_ includes failed attempts, and
            // onMake_ runs at a moment when the factory was asked but no runner exists yet.
            ++made_;
            if (onMake_) onMake_();
            if (factoryFails_) throw std::logic_error("no speed test store attached");
            whisper::SpeedTestRunnerParts parts = test::steadyParts(store_, script_);
            parts.onStatus = std::move(onStatus);
            return std::make_shared<whisper::SpeedTestRunner>(std::move(parts));
          };
        }));
      }
      // Captures the shared queue rather than the fixture, so the lambdas keep the double alive by
      // themselves.
      overrides.push_back(speedTestQueueProvider.overrideWith([queue = queue_](services::Ref&) {
        SpeedTestQueue q;
        q.runWhileIdle = [queue](SpeedTestQueue::Action action) { return runUnlessBusy(queue, std::move(action)); };
        q.holdSpeedTestStop = [queue] {
          // The count shows that a stop was passed to the queue rather than to a run in progress.
          ++queue->holds;
          return true;
        };
        q.busyForSpeedTest = [queue] { return queue->busy; };
        return q;
      }));
      registry_ = std::make_unique<services::Registry>(std::move(overrides));
      // Connected before a caller gets the registry, so the first status of a run is caught. Only
      // changes are recorded: the list stays empty until something is published. With the registry
      // as context object the connection ends when the registry is destroyed.
      QObject::connect(registry_->notifier(speedTestStatusProvider).get(), &services::NotifierBase::changed,
                       registry_.get(), [this] { statuses_.push_back(registry_->read(speedTestStatusProvider)); });
    }
    return *registry_;
  }
  // The test's data folder, the model files in its folder and their
  // downloads from the loopback server.
  std::vector<services::Override> modelOverrides() {
    return {log_->pathsOverride(), whisper::desktopEngineProvider.overrideWithValue(engine_),
            whisper::modelManagerProvider.overrideWith(
                [this](services::Ref&) { return std::make_shared<whisper::ModelManager>(sources()); }),
            whisper::modelDownloadControllerProvider.overrideWith([this](services::Ref& ref) {
              return std::make_shared<whisper::ModelDownloadController>(
                  ref.read(whisper::modelManagerProvider), background_,
                  std::make_shared<notifications::NotificationService>(prefs_));
            })};
  }
  SpeedTestService& service() { return *registry().read(speedTestServiceProvider); }
  SpeedTestStatus status() { return registry().read(speedTestStatusProvider); }
  static whisper::SpeedKey key() {
    return whisper::SpeedKey::of(whisper::HardwareRead::processorOnly(), kProcessorPrefs, false);
  }
  // Fields other than the stage and the problem keep their defaults.
  static SpeedTestStatus failedWith(SpeedTestProblem problem) {
    SpeedTestStatus s;
    s.stage = SpeedTestStage::failed;
    s.problem = problem;
    return s;
  }
  std::vector<nlohmann::json> logLines() {
    // Log lines may still be on their way to the file; reading without this wait could miss the
    // one a test looks for.
    diagnostics::AppLog::waitForWrites();
    return vn::test::appLogLines(dir_.filePath(QStringLiteral("support")));
  }
  bool logged(const QString& feature) {
    for (const nlohmann::json& line : logLines()) {
      // value() throws on JSON that is not an object, so the kind is checked first. A line without
      // the key counts as an empty string and does not match.
      if (line.is_object() && line.value("feature", std::string()) == feature.toStdString()) return true;
    }
    return false;
  }
  // Matches a whole breadcrumb, not a part of one.
  static bool hasCrumb(const QString& text) { return diagnostics::AppLog::breadcrumbs().contains(text); }

  // A model file that counts as installed, without writing its bytes.
  void installed(EngineModel model) {
    QDir().mkpath(folder());
    QFile file(inFolder(whisper::engineModelFileName(model)));
    // A failed ASSERT returns from this helper only, and the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Widened before the multiplication: a model of 2048 MiB gives 2147483648 bytes, one more than
    // a 32-bit int can hold.
    ASSERT_TRUE(file.resize(qint64(whisper::engineModelSpec(model).nominalMiB) * 1048576));
  }

  // Optional, so that SetUp can create it once the folder is known and TearDown can end it at a
  // chosen point.
  std::optional<vn::test::ScopedAppLog> log_;
  std::shared_ptr<prefs::PreferenceStore> prefs_ = prefs::PreferenceStore::inMemory();
  std::shared_ptr<background::BackgroundProgressController> background_ =
      std::make_shared<background::BackgroundProgressController>(std::make_shared<clock::ManualClock>(),
                                                                 std::make_shared<NoDisplay>(),
                                                                 [] { return QStringLiteral("Varnolet"); });
  std::shared_ptr<whisper::SpeedTestStore> store_;
  // Shared with the runners the fixture's factory makes, so a test can hold their warm-up and
  // count what the rigs did.
  std::shared_ptr<test::RigScript> script_ = std::make_shared<test::RigScript>();
  std::shared_ptr<QueueDouble> queue_ = std::make_shared<QueueDouble>();
  std::shared_ptr<DesktopEngine> engine_;
  std::unique_ptr<services::Registry> registry_;
  std::vector<SpeedTestStatus> statuses_;
  bool sampleWorks_ = true;
  bool factoryFails_ = false;
  bool realFactory_ = false;  // the application's factory: runners on the crew
  std::function<void()> onMake_;  // runs as a runner is being made
  // Counts calls of the fixture's factory, whether or not a runner came out; it stays at 0 with
  // the real one.
  int made_ = 0;
};

// The saved and the current result are compared with the returned one, so a run that measured well
// but saved under another key would fail here.
TEST_F(SpeedTestServiceTest, ARunMeasuresSavesAndRecordsItsKey) {
  const SpeedTestOutcome outcome = await(service().runTest());
  EXPECT_EQ(outcome.problem, std::nullopt);
  ASSERT_TRUE(outcome.result && outcome.result->setup);
  EXPECT_EQ(store_->current(key()), outcome.result) << "the result is saved under the key of this PC";
  EXPECT_TRUE(service().askedKeys().contains(key().id()));
  EXPECT_FALSE(service().running());
  ASSERT_FALSE(statuses_.empty());
  EXPECT_EQ(statuses_.front(), SpeedTestStatus::resting()) << "a run starts by publishing idle";
  EXPECT_EQ(status().stage, SpeedTestStage::done);
  EXPECT_EQ(service().current(), outcome.result);
}

// The application's factory end to end: the crew's lanes over the fake
// bridge, which hears the sample's words; the model files are installed.
class SpeedTestOnTheCrewTest : public SpeedTestServiceTest {
 protected:
  void SetUp() override {
    SpeedTestServiceTest::SetUp();
    whisper::test::FakeBridge::use();
    whisper::test::FakeBridge::setText("words", test::kSampleWords.join(u'|'));
    // Each piece takes a while, so rounds have a wall time to measure.
    whisper::test::FakeBridge::set("pieceMs", 20);
    // With the model files all in place, the run has no download to wait for.
    for (EngineModel model : whisper::kEngineModels) installed(model);
    // Looked at only while the registry is built, so it must be set before the first call of
    // service() or registry().
    realFactory_ = true;
  }
  // The service and its runners go with the registry before the bridge is released. The wait then
  // makes sure no lane thread lives on into the next test. The base resets the registry again,
  // which does nothing on an empty pointer.
  void TearDown() override {
    registry_.reset();
    whisper::test::FakeBridge::release();
    EXPECT_TRUE(vn::test::waitUntil([] { return worker::Worker::running() == 0; }, 20s)) << "a lane worker did not end";
    SpeedTestServiceTest::TearDown();
  }
};

TEST_F(SpeedTestOnTheCrewTest, ATestMeasuresTheProcessorAndSavesItsBest) {
  const SpeedTestOutcome outcome = await(service().runTest());
  EXPECT_EQ(outcome.problem, std::nullopt) << diagnostics::AppLog::breadcrumbs().join(u'\n').toStdString();
  ASSERT_TRUE(outcome.result && outcome.result->setup);
  EXPECT_TRUE(outcome.result->complete);
  EXPECT_TRUE(outcome.result->setup->device.onProcessor);
  EXPECT_GT(outcome.result->setup->speed, 0);
  // The candidates share every processor of this machine between them.
  const whisper::SpeedSetup& setup = *outcome.result->setup;
  const qint64 processors = std::max(1, QThread::idealThreadCount());
  // On 8 processors, 1 piece gets 8 threads, 2 pieces get 4 each, and 3 pieces get 2 each with the
  // remainder unused. With 16 pieces the division gives 0, which is raised to 1.
  EXPECT_EQ(setup.threads, setup.pieces == 1 ? processors : std::max<qint64>(1, processors / setup.pieces));
  EXPECT_EQ(store_->current(key()), outcome.result);
  EXPECT_GT(whisper::test::FakeBridge::get("transcribeCalls"), 0) << "the lanes transcribed the sample";
  EXPECT_EQ(status().stage, SpeedTestStage::done);
}

TEST_F(SpeedTestServiceTest, ASecondRunWhileOneRunsIsBusyAndTouchesNothing) {
  // While this promise is open the first run stays in its warm-up, which gives the second run a
  // fixed moment to arrive.
  script_->hold.emplace();
  std::optional<SpeedTestOutcome> first;
  // A named closure: the coroutine reads its captures after the first suspension.
  auto run = [&]() -> QCoro::Task<void> { first = co_await service().runTest(); };
  // The coroutine starts at this call and returns at its first suspension; the event loop in
  // waitUntil carries it on.
  auto running = run();
  ASSERT_TRUE(waitUntil([&] { return script_->warmUps == 1; }));
  // Counted only once the warm-up has begun, since statuses the first run publishes on its way
  // there would upset the comparison.
  const std::size_t published = statuses_.size();
  const SpeedTestOutcome second = await(service().runTest());
  EXPECT_EQ(second.problem, SpeedTestProblem::busy);
  EXPECT_EQ(statuses_.size(), published) << "busy leaves the status alone";
  // The refusal comes before the factory is asked for a second runner.
  EXPECT_EQ(made_, 1);

  script_->hold->complete(std::monostate{});
  ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
  EXPECT_EQ(first->problem, std::nullopt) << "the first run goes on undisturbed";
  EXPECT_FALSE(service().running());
}

TEST_F(SpeedTestServiceTest, NothingToTestWithoutTheStoreOrOutsideTheDesktopBuild) {
  engine_->attachSpeedTestStore(nullptr);
  EXPECT_EQ(await(service().runTest()).problem, SpeedTestProblem::nothingToTest);
  EXPECT_EQ(status(), failedWith(SpeedTestProblem::nothingToTest));

  engine_->attachSpeedTestStore(store_);
  // The store is attached again, so the false argument alone has to account for this refusal.
  SpeedTestService other(&registry(), false);
  EXPECT_EQ(await(other.runTest()).problem, SpeedTestProblem::nothingToTest);
  EXPECT_EQ(made_, 0) << "no runner is created";
}

TEST_F(SpeedTestServiceTest, TheRealFactoryNeedsTheStore) {
  services::Registry plain(modelOverrides());
  // Read while the store is attached, yet the same factory object fails and later succeeds: it
  // looks for the store at each call and does not remember it.
  const SpeedTestRunnerFactory factory = plain.read(speedTestRunnerFactoryProvider);
  engine_->attachSpeedTestStore(nullptr);
  try {
    factory([](const SpeedTestStatus&) {});
    ADD_FAILURE() << "made a runner without a store";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "no speed test store attached");
  }
  engine_->attachSpeedTestStore(store_);
  EXPECT_NE(factory([](const SpeedTestStatus&) {}), nullptr);
}

// The factory's exception must end as an outcome, a failed status and a log line, not reach the
// caller of runTest, and the service must not stay marked as running.
TEST_F(SpeedTestServiceTest, ARunnerThatCannotBeMadeMeasuresNothing) {
  factoryFails_ = true;
  EXPECT_EQ(await(service().runTest()).problem, SpeedTestProblem::nothingMeasured);
  EXPECT_EQ(status(), failedWith(SpeedTestProblem::nothingMeasured));
  EXPECT_TRUE(logged(QStringLiteral("speed-test-runner")));
  EXPECT_FALSE(service().running());
}

TEST_F(SpeedTestServiceTest, ASampleThatCannotLoadIsSignalledAndTheServiceIsIdleAgain) {
  sampleWorks_ = false;
  EXPECT_EQ(await(service().runTest()).problem, SpeedTestProblem::nothingMeasured);
  EXPECT_EQ(status(), failedWith(SpeedTestProblem::nothingMeasured));
  EXPECT_TRUE(logged(QStringLiteral("SpeedTestFailed")));
  bool text = false;
  for (const nlohmann::json& line : logLines()) {
    // Searches for a part of the text, so the entry may carry more around it.
    if (line.is_object() && line.value("error", std::string()).find("the speed test could not start (std::logic_error)") !=
                                std::string::npos) {
      text = true;
    }
  }
  EXPECT_TRUE(text) << "the signal names the error's type";
  EXPECT_FALSE(service().running());
  sampleWorks_ = true;
}

TEST_F(SpeedTestServiceTest, CancellingTheJobStopsItsTest) {
  script_->hold.emplace();
  auto token = std::make_shared<whisper::TranscribeCancelToken>();
  int activity = 0;
  std::optional<SpeedTestOutcome> outcome;
  // A named closure: the coroutine reads its captures after the first suspension.
  auto run = [&]() -> QCoro::Task<void> { outcome = co_await service().runTest(token, [&] { ++activity; }); };
  auto running = run();
  ASSERT_TRUE(waitUntil([&] { return script_->warmUps == 1; }));
  // The token is cancelled while the warm-up is still held. Letting go first could allow the
  // steady rigs to finish the run before the cancellation is seen.
  token->cancel();
  script_->hold->complete(std::monostate{});
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->problem, SpeedTestProblem::stopped);
  EXPECT_GT(activity, 0) << "each status counts as a sign of life";
}

TEST_F(SpeedTestServiceTest, SettingsRunWhileTheQueueIsBusyAnswersBusyAndLeavesTheStatus) {
  queue_->busy = true;
  EXPECT_EQ(await(service().runFromSettings()).problem, SpeedTestProblem::busy);
  // Not even the idle status that opens a run is published when the queue declines.
  EXPECT_TRUE(statuses_.empty());
  queue_->busy = false;
  EXPECT_EQ(await(service().runFromSettings()).problem, std::nullopt);
  // One, not two: the declined call never reached the action.
  EXPECT_EQ(queue_->ran, 1);
}

TEST_F(SpeedTestServiceTest, SettingsRunIsBusyWhileAnotherWindowHoldsTheLock) {
  // Taken on the documents root that the paths override also gives the service, so both contend
  // for the same lock.
  auto held = await(whisperlock::TranscriptionLock::tryAcquire(log_->paths()->appDocumentsRoot()));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(await(service().runFromSettings()).problem, SpeedTestProblem::busy);
  EXPECT_EQ(made_, 0);
  // Awaited, so the lock is free before the next run tries it.
  await(held->release());
  EXPECT_EQ(await(service().runFromSettings()).problem, std::nullopt) << "the lock is released after each run";
  EXPECT_EQ(await(service().runFromSettings()).problem, std::nullopt);
}

TEST_F(SpeedTestServiceTest, StopWhileWaitingForTheLeaseEndsAsStopped) {
  // Keeps the other work, and with it the lease, occupied until the test completes it. The closure
  // holds a copy of the promise that shares its state with this one.
  async::Promise<std::monostate> busyAudio;
  audioingest::AudioProcessingLease::Work<int> other = [busyAudio](audioingest::LeaseHold) -> QCoro::Task<int> {
    co_await busyAudio.wait();
    co_return 1;
  };
  // Has to come from the service's own registry; a separate lease would not make the run wait.
  const std::shared_ptr<audioingest::AudioProcessingLease> lease = registry().read(audioingest::audioProcessingLeaseProvider);
  auto otherRun = lease->run<int>(std::move(other));
  std::optional<SpeedTestOutcome> outcome;
  auto run = [&]() -> QCoro::Task<void> { outcome = co_await service().runFromSettings(); };
  auto running = run();
  ASSERT_FALSE(outcome.has_value()) << "the test waits for the lease";
  // No runner exists yet, so the service itself has to end the waiting run.
  service().stop();
  ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->problem, SpeedTestProblem::stopped);
  EXPECT_EQ(status(), failedWith(SpeedTestProblem::stopped));
  EXPECT_EQ(made_, 0);
  EXPECT_EQ(queue_->holds, 0) << "a stop while starting is not handed to the queue";
  // Completed only after the stopped outcome arrived, which shows that the stop did not have to
  // wait for the lease to come free.
  busyAudio.complete(std::monostate{});
  EXPECT_EQ(await(std::move(otherRun)), 1);
  // The next run starts from an idle lease, so its outcome does not depend on anything left over
  // from the stopped one.
  ASSERT_TRUE(waitUntil([&lease] { return lease->idle(); }));

  EXPECT_EQ(await(service().runFromSettings()).problem, std::nullopt) << "the next settings run starts afresh";
}

TEST_F(SpeedTestServiceTest, StopAfterTheLeaseButBeforeTheRunnerStopsTheRunnerOnceMade) {
  // Stops from inside the factory call, when the lease is already held but the service has no
  // runner to pass the stop to.
  onMake_ = [this] { service().stop(); };
  EXPECT_EQ(await(service().runFromSettings()).problem, SpeedTestProblem::stopped);
  EXPECT_EQ(script_->opened, 0) << "nothing was measured";
  EXPECT_EQ(queue_->holds, 0);
  // The hook would otherwise stop the next run as well, while its runner is made.
  onMake_ = {};
  EXPECT_EQ(await(service().runFromSettings()).problem, std::nullopt) << "the stop was for that run only";
}

// Counterpart of the two tests above: without a run in progress the stop goes to the queue, once.
TEST_F(SpeedTestServiceTest, StopWithNothingRunningIsHeldForTheQueuedJob) {
  service().stop();
  EXPECT_EQ(queue_->holds, 1);
}

TEST_F(SpeedTestServiceTest, StoppedBeforeItStartedAsksNoMoreForThatKey) {
  EXPECT_TRUE(await(service().need()).ask) << "nothing saved yet";
  // Marks the key as asked without saving a result, so need() falls silent although the store is
  // still empty.
  service().stoppedBeforeStart();
  EXPECT_EQ(status(), failedWith(SpeedTestProblem::stopped));
  EXPECT_TRUE(hasCrumb(QStringLiteral("speed test: stopped before it started")));
  EXPECT_TRUE(service().askedKeys().contains(key().id()));
  EXPECT_EQ(await(service().need()), whisper::SpeedTestNeed::none());
  EXPECT_EQ(store_->current(key()), std::nullopt) << "nothing is saved";
}

TEST_F(SpeedTestServiceTest, NeedFollowsTheSavedResult) {
  const whisper::SpeedTestNeed offered = await(service().need());
  EXPECT_TRUE(offered.ask);
  EXPECT_TRUE(offered.download) << "no model is installed in the test's folder";
  EXPECT_GE(offered.duration, 50s) << "at least one processor plan";

  struct Case {
    const char* name;
    bool complete;
    bool askAgain;
    bool ask;
  };
  // Only a partial result that wants to be asked about again leads to an ask. That row expects
  // true after three earlier need() calls, so asking alone does not mark the key as asked.
  for (const Case& c : {Case{"complete", true, false, false}, Case{"complete, ask again", true, true, false},
                        Case{"partial, ask again", false, true, true}, Case{"partial", false, false, false}}) {
    // Each save replaces the result under the same key, so a row sees only its own values.
    await(store_->saveResult(key(), whisper::SpeedResult{std::nullopt, c.complete, c.askAgain, QDateTime::currentDateTime()}));
    EXPECT_EQ(await(service().need()).ask, c.ask) << c.name;
  }
}

// Each obstacle is removed before the next is set up, so none can hide another; the detached store
// comes last and is not put back.
TEST_F(SpeedTestServiceTest, NeedSaysNoWhenBusyLockedOrBroken) {
  queue_->busy = true;
  EXPECT_EQ(await(service().need()), whisper::SpeedTestNeed::none()) << "jobs pending";
  queue_->busy = false;

  auto held = await(whisperlock::TranscriptionLock::tryAcquire(log_->paths()->appDocumentsRoot()));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(await(service().need()), whisper::SpeedTestNeed::none()) << "another window holds the lock";
  await(held->release());

  // need() makes a runner too; an exception from the factory turns into no ask and a breadcrumb
  // that names its type.
  factoryFails_ = true;
  EXPECT_EQ(await(service().need()), whisper::SpeedTestNeed::none());
  EXPECT_TRUE(hasCrumb(QStringLiteral("speed test: no ask (std::logic_error)")));
  factoryFails_ = false;

  engine_->attachSpeedTestStore(nullptr);
  EXPECT_EQ(await(service().need()), whisper::SpeedTestNeed::none()) << "no store";
}

TEST_F(SpeedTestServiceTest, ModelForJobAnswersTheChosenModelOnceInstalled) {
  // Asked before a model is installed, so that just the file the service will look for can be put
  // in place.
  const EngineModel chosen = await(engine_->choose()).model;
  installed(chosen);
  // A null token and an empty activity callback are accepted.
  const auto model = await(service().modelForJob(EngineModel::tiny, nullptr, {}));
  EXPECT_EQ(model, chosen) << "the engine's choice after the test, not the job's own";
}

TEST_F(SpeedTestServiceTest, ModelForJobAnswersNoneWhenTheJobIsCancelledWhileItDownloads) {
  serve([](const vn::test::ReceivedRequest&) {
    vn::test::ScriptedAnswer a = whole();
    // Pieces of 100 bytes with 200 ms between them keep the download going long enough to be
    // cancelled midway.
    a.pieceBytes = 100;
    a.pieceDelayMs = 200;
    return a;
  });
  auto token = std::make_shared<whisper::TranscribeCancelToken>();
  int activity = 0;
  // The outer optional tells whether the coroutine has finished, the inner one is its answer; a
  // single optional could not tell no model from not yet answered.
  std::optional<std::optional<EngineModel>> answer;
  auto askModel = [&]() -> QCoro::Task<void> {
    answer = co_await service().modelForJob(EngineModel::tiny, token, [&] { ++activity; });
  };
  auto waiting = askModel();
  ASSERT_TRUE(waitUntil([&] { return activity > 0; })) << "download changes count as signs of life";
  token->cancel();
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::nullopt);
  // Ends a download that may still be going, so the server and the folder are not torn down under
  // it.
  await(registry().notifier(whisper::modelDownloadControllerProvider)->cancel());
}

TEST_F(SpeedTestServiceTest, ModelSizesUseTheFileOnlyWhenItHasBytes) {
  const std::shared_ptr<whisper::ModelManager> manager = registry().read(whisper::modelManagerProvider);
  write(inFolder(whisper::engineModelFileName(EngineModel::base)), QByteArray(1234, 'x'));
  write(inFolder(whisper::engineModelFileName(EngineModel::tiny)), QByteArray());
  const std::shared_ptr<ModelSizes> sizes = ModelSizes::over(manager);
  // Sizes arrive after over() has returned, so the test waits for the one that differs from its
  // nominal size. The empty and the missing file answer the nominal size before and after the
  // lookup.
  ASSERT_TRUE(waitUntil([&] { return sizes->of(EngineModel::base) == 1234; }));
  const auto nominal = [](EngineModel m) { return qint64(whisper::engineModelSpec(m).nominalMiB) * 1048576; };
  EXPECT_EQ(sizes->of(EngineModel::tiny), nominal(EngineModel::tiny)) << "an empty file";
  EXPECT_EQ(sizes->of(EngineModel::large), nominal(EngineModel::large)) << "a missing file";
  ModelSizes none;
  EXPECT_EQ(none.of(EngineModel::turbo), nominal(EngineModel::turbo)) << "nothing looked up yet";
}

class EnsureSpeedTestModelTest : public SpeedTestServiceTest {
 protected:
  // Sends at most about 1000 bytes a second, so a test can act while the download is under way.
  // Call it before the download starts.
  void slowServer() {
    serve([](const vn::test::ReceivedRequest&) {
      vn::test::ScriptedAnswer a = whole();
      a.pieceBytes = 100;
      a.pieceDelayMs = 100;
      return a;
    });
  }
  std::shared_ptr<whisper::ModelDownloadController> downloads() {
    return registry().notifier(whisper::modelDownloadControllerProvider);
  }
};

TEST_F(EnsureSpeedTestModelTest, AStopCancelsOnlyADownloadItStarted) {
  slowServer();
  // Completing this promise is how a caller asks ensureSpeedTestModel to give up.
  async::Promise<std::monostate> stopped;
  std::vector<double> progress;
  std::optional<bool> ready;
  auto ensure = [&]() -> QCoro::Task<void> {
    ready = co_await ensureSpeedTestModel(downloads(), EngineModel::tiny, [&](double f) { progress.push_back(f); },
                                          stopped);
  };
  auto ensuring = ensure();
  // Received bytes prove that the call has started a download, so the stop has something to
  // cancel.
  ASSERT_TRUE(waitUntil([&] { return downloads()->state().receivedBytes > 0; }));
  stopped.complete(std::monostate{});
  ASSERT_TRUE(waitUntil([&] { return ready.has_value(); }));
  EXPECT_FALSE(*ready);
  EXPECT_FALSE(downloads()->state().downloading) << "the download it started is cancelled";
  EXPECT_FALSE(progress.empty());

  // Started here and not by the helper, which must join it. The await returns while the download
  // is still running.
  await(downloads()->start(EngineModel::tiny));
  // A fresh promise, since the first is already complete and would stop the second call at once.
  async::Promise<std::monostate> stoppedAgain;
  std::optional<bool> again;
  auto join = [&]() -> QCoro::Task<void> {
    again = co_await ensureSpeedTestModel(downloads(), EngineModel::tiny, {}, stoppedAgain);
  };
  auto joining = join();
  stoppedAgain.complete(std::monostate{});
  ASSERT_TRUE(waitUntil([&] { return again.has_value(); }));
  EXPECT_FALSE(*again);
  EXPECT_TRUE(downloads()->state().downloading) << "a download that was running before is left alone";
  // The helper left it running, so the test has to end it.
  await(downloads()->cancel());
}

TEST_F(EnsureSpeedTestModelTest, AnInstalledModelIsReadyAtOnce) {
  installed(EngineModel::tiny);
  // Not completed in this test, so the answer has to come from the installed file and not from a
  // stop.
  async::Promise<std::monostate> never;
  EXPECT_TRUE(await(ensureSpeedTestModel(downloads(), EngineModel::tiny, {}, never)));
}

TEST(SpeedSampleTest, SamplesAreScaledAndWordsSplitOnWhiteSpace) {
  QByteArray pcm;
  for (qint16 v : {qint16(0), qint16(16384), qint16(-32768), qint16(32767)}) {
    // Low byte first: 16384 is 0x4000 and goes in as 00 40, and -32768 goes in as 00 80.
    pcm.append(static_cast<char>(v & 0xff));
    pcm.append(static_cast<char>((v >> 8) & 0xff));
  }
  const whisper::SpeedSample sample = speedSampleFrom(pcm, QStringLiteral("  It's a\n\ttest.  "));
  // Each value is divided by 32768, so 16384 gives 0.5 and -32768 gives -1, while 32767 stays just
  // below 1. These quotients are exact in a float, so comparing for equality works.
  EXPECT_EQ(sample.samples, (std::vector<float>{0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}));
  // Splitting on white space alone keeps the apostrophe and the full stop, and the outer spaces
  // leave no empty words.
  EXPECT_EQ(sample.words, (QStringList{"It's", "a", "test."}));
}

TEST(SpeedSampleTest, TheBundledSampleIsSixteenKilohertzSpeechWithItsText) {
  const whisper::SpeedSample sample = await(loadSpeedSample());
  // At 16000 samples a second the bounds are 80000 and 960000 samples, so more than 5 and less
  // than 60 seconds.
  EXPECT_GT(sample.samples.size(), std::size_t(5 * 16000)) << "several seconds of audio";
  EXPECT_LT(sample.samples.size(), std::size_t(60 * 16000));
  float loudest = 0;
  // Takes the absolute value, so a negative peak counts as much as a positive one; full scale is
  // 1.
  for (float s : sample.samples) loudest = std::max(loudest, std::abs(s));
  EXPECT_GT(loudest, 0.05f) << "not silence";
  EXPECT_GE(sample.words.size(), 20);
  EXPECT_EQ(sample.words.front(), "Every");
}

TEST(SpeedSampleTest, TheDefaultLoaderWaitsForTheClient) {
  services::Registry plain;
  try {
    // The call and the await are both inside the try, so an error thrown at once and one kept in
    // the task are caught alike.
    await(plain.read(speedTestSampleProvider)());
    ADD_FAILURE() << "the default loaded a sample";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "the client binds the speed test sample");
  }
}

}  // namespace
}  // namespace vn::transcription
