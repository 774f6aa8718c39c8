// The speed test service: one test at a time, its status, its offer, its
// stop, and the model a job runs with after its test.
#include "shared/features/transcription/speed_test_service.h"
#include "shared/core/services/inert_defaults.h"

#include "shared/core/audio_ingest/audio_processing_lease.h"
#include "shared/core/audio_ingest/audio_processing_lease_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/core/util/async/shared_task.h"
#include "shared/core/util/async/wait_any.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine/speed_rules.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "shared/core/whisper/lock/transcription_lock.h"
#include "shared/core/whisper/models/model_download_controller.h"
#include "shared/features/transcription/speed_sample.h"
#include "shared/features/transcription/speed_test_runner_factory.h"

#include <QObject>

#include <nlohmann/json.hpp>

namespace vn::transcription {

using diagnostics::AppLog;
using whisper::DesktopEngine;
using whisper::EngineModel;
using whisper::SpeedKey;
using whisper::SpeedTestOutcome;
using whisper::SpeedTestProblem;
using whisper::SpeedTestStage;
using whisper::SpeedTestStatus;

namespace {

// Runs speed tests one at a time, with runner_ as the sign that one is in progress. A job enters
// through run; the settings enter through runFromSettings, which passes the queue, the audio
// processing lease and the transcription lock before it reaches the same runTest. Statuses flow
// from the runner through publish to the status notifier. stop acts on the stage it finds: a
// runner, a settings test still starting, or a queued job. need and offer weigh the saved result
// against asked_, the keys already tested or stopped, before proposing a test.
SpeedTestOutcome problemOutcome(SpeedTestProblem problem) { return SpeedTestOutcome{std::nullopt, problem}; }

}  // namespace

SpeedTestService::SpeedTestService(services::Registry* registry, bool desktopBuild)
    : registry_(registry), engine_(registry->read(whisper::desktopEngineProvider)), desktopBuild_(desktopBuild) {}

SpeedTestService::~SpeedTestService() = default;

void SpeedTestService::publish(const SpeedTestStatus& status) const {
  registry_->notifier(speedTestStatusProvider)->set(status);
}

void SpeedTestService::publishFailed(SpeedTestProblem problem) const {
  SpeedTestStatus status;
  status.stage = SpeedTestStage::failed;
  status.problem = problem;
  publish(status);
}

// The outcome is dropped because the status notifier has already carried it; an exception from
// runTest still passes through.
QCoro::Task<void> SpeedTestService::run(std::shared_ptr<whisper::TranscribeCancelToken> jobCancel,
                                        std::function<void()> onActivity) {
  QCoro::Task<SpeedTestOutcome> running = runTest(std::move(jobCancel), std::move(onActivity));
  const SpeedTestOutcome outcome = co_await std::move(running);
  (void)outcome;
}

QCoro::Task<SpeedTestOutcome> SpeedTestService::runTest(std::shared_ptr<whisper::TranscribeCancelToken> jobCancel,
                                                        std::function<void()> onActivity) {
  // Publishes nothing, so the status of the test in progress stays on screen. There is no await
  // between this check and setting runner_, so two calls on the main thread cannot both get past
  // it.
  if (runner_) co_return problemOutcome(SpeedTestProblem::busy);
  if (!desktopBuild_ || !engine_->speedTestStore()) {
    publishFailed(SpeedTestProblem::nothingToTest);
    co_return problemOutcome(SpeedTestProblem::nothingToTest);
  }

  std::shared_ptr<whisper::SpeedTestRunner> runner;
  try {
    const SpeedTestRunnerFactory factory = registry_->read(speedTestRunnerFactoryProvider);
    // Publishes first, so the notifier already holds the new status when onActivity runs.
    runner = factory([this, onActivity](const SpeedTestStatus& status) {
      publish(status);
      if (onActivity) onActivity();
    });
  } catch (...) {
    // runner_ is not set yet at this point, so there is nothing to clear before returning.
    AppLog::error(QStringLiteral("speed-test-runner"), std::current_exception());
    publishFailed(SpeedTestProblem::nothingMeasured);
    co_return problemOutcome(SpeedTestProblem::nothingMeasured);
  }

  runner_ = runner;
  // A settings test may have been stopped while it waited for the lock, before there was a runner
  // to tell. The request is handed on here, before the runner starts measuring.
  if (stopRequested_) runner->stop();
  if (jobCancel) {
    // A weak pointer, so a cancel token that lives longer than the test does not keep the runner
    // alive, and a late cancel does nothing.
    jobCancel->whenCancelled([weak = std::weak_ptr<whisper::SpeedTestRunner>(runner)] {
      if (auto r = weak.lock()) r->stop();
    });
  }
  // Replaces the status of the previous test while the sample loads and the hardware is read.
  publish(SpeedTestStatus::resting());

  std::exception_ptr failure;
  try {
    const SpeedSampleLoader loader = registry_->read(speedTestSampleProvider);
    QCoro::Task<whisper::SpeedSample> loading = loader();
    whisper::SpeedSample sample = co_await std::move(loading);
    QCoro::Task<Inputs> reading = read(true);
    const Inputs in = co_await std::move(reading);
    // Prefers the engine's present reading, as current and stoppedBeforeStart do, and falls back
    // to the one just read.
    const whisper::HardwareRead hw = engine_->hardwareNow().value_or(in.hw);
    // Recorded before measuring, so a test that is stopped or fails partway is not offered again
    // in this run of the application. A failure before this line leaves the key unrecorded.
    asked_.insert(SpeedKey::of(hw, in.prefs, in.forcedCpu).id());
    QCoro::Task<SpeedTestOutcome> measuring =
        runner->run(in.forcedCpu, in.gpuMarkedBad, in.hw, in.key, in.prefs, std::move(sample));
    const SpeedTestOutcome outcome = co_await std::move(measuring);
    // Clears the member only while it still holds this call's runner.
    if (runner_ == runner) runner_.reset();
    co_return outcome;
  } catch (...) {
    failure = std::current_exception();
  }

  // Reporting can itself throw. runner_ must be cleared on that path too, or every later test
  // would be answered with busy.
  try {
    const QString type = AppLog::errorTypeName(failure);
    diagnostics::TelemetryKeys keys = diagnostics::TelemetryKeys::object();
    keys["speed_test_error"] = type.toStdString();
    AppLog::signal(QStringLiteral("SpeedTestFailed"), QStringLiteral("the speed test could not start (") + type + u')',
                   keys, AppLog::errorText(failure));
    publishFailed(SpeedTestProblem::nothingMeasured);
  } catch (...) {
    if (runner_ == runner) runner_.reset();
    throw;
  }
  if (runner_ == runner) runner_.reset();
  co_return problemOutcome(SpeedTestProblem::nothingMeasured);
}

void SpeedTestService::stoppedBeforeStart() {
  // Without a hardware reading no key can be formed, so nothing is recorded and the test may be
  // offered again.
  if (const auto hw = engine_->hardwareNow()) {
    asked_.insert(SpeedKey::of(*hw, engine_->prefs(), DesktopEngine::forcedCpu()).id());
  }
  AppLog::breadcrumb(QStringLiteral("speed test: stopped before it started"));
  publishFailed(SpeedTestProblem::stopped);
}

QCoro::Task<std::optional<EngineModel>> SpeedTestService::modelForJob(
    EngineModel model, std::shared_ptr<whisper::TranscribeCancelToken> jobCancel, std::function<void()> onActivity) {
  // The engine's choice after the test replaces the model passed in. If choosing fails, the error
  // is logged and the job goes on with the model it came with.
  try {
    QCoro::Task<whisper::DesktopEngineChoice> choosing = engine_->choose();
    const whisper::DesktopEngineChoice choice = co_await std::move(choosing);
    model = choice.model;
  } catch (...) {
    AppLog::error(QStringLiteral("speed-test-engine-choice"), AppLog::errorTypeName(std::current_exception()));
  }

  // Shared with the cancel callback, which may fire after this coroutine has finished.
  auto stopped = std::make_shared<async::AsyncGate>();
  if (jobCancel) jobCancel->whenCancelled([stopped] { stopped->open(); });

  const std::shared_ptr<whisper::ModelDownloadController> downloads =
      registry_->notifier(whisper::modelDownloadControllerProvider);
  // Download changes count as activity for the job for as long as this object lives; it is reset
  // once the wait is over.
  auto listening = std::make_unique<QObject>();
  QObject::connect(downloads.get(), &services::NotifierBase::changed, listening.get(), [onActivity] {
    if (onActivity) onActivity();
  });

  async::SharedTask<EngineModel> installed(downloads->waitFor(model));
  const std::shared_ptr<async::AsyncGate> installedGate = installed.gate();
  QCoro::Task<bool> first = async::waitForAny({installedGate.get(), stopped.get()});
  const bool any = co_await std::move(first);
  (void)any;
  listening.reset();
  // Not ready means the cancel opened its gate first. Nothing here cancels the download. If both
  // happened, the installed model wins.
  if (!installed.isReady()) co_return std::nullopt;
  QCoro::Task<EngineModel> result = installed.wait();
  // Rethrows the error of a failed download.
  const EngineModel ready = co_await std::move(result);
  co_return ready;
}

QCoro::Task<SpeedTestService::Inputs> SpeedTestService::read(bool refresh) const {
  Inputs in;
  in.prefs = engine_->prefs();
  in.forcedCpu = DesktopEngine::forcedCpu();
  QCoro::Task<whisper::HardwareRead> reading = engine_->hardware(refresh);
  in.hw = co_await std::move(reading);
  // Built from the same hardware, settings and flag stored beside it, so the key always matches
  // the other inputs.
  in.key = SpeedKey::of(in.hw, in.prefs, in.forcedCpu);
  in.gpuMarkedBad = engine_->gpuMarkedUnhealthy();
  co_return in;
}

bool SpeedTestService::busyNow() const {
  if (runner_) return true;
  const SpeedTestQueue queue = registry_->read(speedTestQueueProvider);
  // An empty callback counts as not busy.
  return queue.busyForSpeedTest && queue.busyForSpeedTest();
}

// Turns any failure in offer into no offer and leaves only a breadcrumb, so the caller needs no
// error handling.
QCoro::Task<whisper::SpeedTestNeed> SpeedTestService::need() {
  try {
    QCoro::Task<whisper::SpeedTestNeed> asking = offer();
    const whisper::SpeedTestNeed answer = co_await std::move(asking);
    co_return answer;
  } catch (...) {
    AppLog::breadcrumb(QStringLiteral("speed test: no ask (") + AppLog::errorTypeName(std::current_exception()) +
                       u')');
  }
  co_return whisper::SpeedTestNeed::none();
}

QCoro::Task<whisper::SpeedTestNeed> SpeedTestService::offer() {
  const std::shared_ptr<whisper::SpeedTestStore> store = engine_->speedTestStore();
  if (!desktopBuild_ || !store) co_return whisper::SpeedTestNeed::none();
  // Checked here to avoid needless work and again at the end, since a job may start during the
  // awaits between.
  if (busyNow()) co_return whisper::SpeedTestNeed::none();

  QCoro::Task<std::unique_ptr<whisperlock::TranscriptionLock>> locking =
      whisperlock::TranscriptionLock::tryAcquire(registry_->read(storage::appPathsProvider)->appDocumentsRoot());
  std::unique_ptr<whisperlock::TranscriptionLock> lock = co_await std::move(locking);
  if (!lock) co_return whisper::SpeedTestNeed::none();
  // The lock is only a probe for a transcription running elsewhere, so it is given back at once;
  // the test takes it again when it really runs.
  QCoro::Task<void> releasing = lock->release();
  co_await std::move(releasing);

  QCoro::Task<Inputs> reading = read(false);
  const Inputs in = co_await std::move(reading);
  const std::optional<whisper::SpeedResult> saved = store->current(in.key);
  if (asked_.contains(in.key.id())) co_return whisper::SpeedTestNeed::none();
  // A complete result ends the matter. An incomplete one leads to another offer only when it is
  // marked to ask again.
  if (saved && (saved->complete || !saved->askAgain)) co_return whisper::SpeedTestNeed::none();

  const SpeedTestRunnerFactory factory = registry_->read(speedTestRunnerFactoryProvider);
  // This runner only plans and is never run, so its statuses go nowhere and runner_ stays
  // untouched.
  const std::shared_ptr<whisper::SpeedTestRunner> planner = factory([](const SpeedTestStatus&) {});
  const whisper::SpeedTestPlan plan = planner->plan(in.forcedCpu, in.gpuMarkedBad, in.hw, in.key, in.prefs);
  if (plan.isEmpty()) co_return whisper::SpeedTestNeed::none();

  const std::shared_ptr<whisper::ModelManager> models = registry_->read(whisper::modelManagerProvider);
  // Sums the nominal sizes of planned models that are not installed: two missing models of 100 and
  // 200 MiB give 300 * 1048576 = 314572800 bytes. The sum lengthens the expected duration, and
  // anything above zero tells the user a download is needed.
  qint64 missingBytes = 0;
  for (const whisper::ModelPlan& modelPlan : plan.models) {
    QCoro::Task<bool> checking = models->isInstalled(modelPlan.model);
    const bool installed = co_await std::move(checking);
    if (!installed) missingBytes += qint64(whisper::engineModelSpec(modelPlan.model).nominalMiB) * 1048576;
  }
  if (busyNow()) co_return whisper::SpeedTestNeed::none();
  co_return whisper::SpeedTestNeed::askFor(whisper::SpeedRules::expectedDuration(plan, missingBytes),
                                           missingBytes > 0);
}

QCoro::Task<SpeedTestOutcome> SpeedTestService::runFromSettings() {
  const SpeedTestQueue queue = registry_->read(speedTestQueueProvider);
  SpeedTestQueue::Action action = [this] { return settingsRun(); };
  // Without a queue there is nothing to wait for, so the test runs directly.
  if (!queue.runWhileIdle) {
    QCoro::Task<SpeedTestOutcome> direct = action();
    const SpeedTestOutcome outcome = co_await std::move(direct);
    co_return outcome;
  }
  QCoro::Task<std::optional<SpeedTestOutcome>> asking = queue.runWhileIdle(std::move(action));
  const std::optional<SpeedTestOutcome> ran = co_await std::move(asking);
  // None means the queue declined to run the action, which the caller sees as busy.
  if (!ran) co_return problemOutcome(SpeedTestProblem::busy);
  co_return *ran;
}

QCoro::Task<SpeedTestOutcome> SpeedTestService::settingsRun() {
  // Set before the first await, so a stop that arrives while the lease is awaited finds starting_
  // and an open path to the gate. A stop left from an earlier run is cleared here.
  starting_ = true;
  stopRequested_ = false;
  stopGate_ = std::make_shared<async::AsyncGate>();
  const std::shared_ptr<async::AsyncGate> stopGate = stopGate_;

  audioingest::AudioProcessingLease::Work<SpeedTestOutcome> work =
      [this](audioingest::LeaseHold) -> QCoro::Task<SpeedTestOutcome> {
    QCoro::Task<std::unique_ptr<whisperlock::TranscriptionLock>> locking =
        whisperlock::TranscriptionLock::tryAcquire(registry_->read(storage::appPathsProvider)->appDocumentsRoot());
    std::unique_ptr<whisperlock::TranscriptionLock> lock = co_await std::move(locking);
    // The lock is held elsewhere. This gives busy without publishing a status.
    if (!lock) co_return problemOutcome(SpeedTestProblem::busy);
    // C++ allows no co_await inside a catch block, so the exception is kept, the lock released,
    // and only then is it thrown again.
    std::exception_ptr failure;
    std::optional<SpeedTestOutcome> outcome;
    try {
      QCoro::Task<SpeedTestOutcome> testing = runTest();
      outcome = co_await std::move(testing);
    } catch (...) {
      failure = std::current_exception();
    }
    QCoro::Task<void> releasing = lock->release();
    co_await std::move(releasing);
    if (failure) std::rethrow_exception(failure);
    co_return *outcome;
  };

  std::exception_ptr failure;
  std::optional<SpeedTestOutcome> outcome;
  try {
    const std::shared_ptr<audioingest::AudioProcessingLease> lease =
        registry_->read(audioingest::audioProcessingLeaseProvider);
    QCoro::Task<std::optional<SpeedTestOutcome>> leased =
        lease->runCancellable<SpeedTestOutcome>(std::move(work), stopGate);
    outcome = co_await std::move(leased);
    // No outcome from the lease is taken as a stop before the test ran. No runner existed to
    // report it, so the status is published here.
    if (!outcome) {
      publishFailed(SpeedTestProblem::stopped);
      outcome = problemOutcome(SpeedTestProblem::stopped);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached after success and failure alike; a starting_ left true would make a later stop act on
  // a test that is over.
  starting_ = false;
  stopRequested_ = false;
  stopGate_.reset();
  if (failure) std::rethrow_exception(failure);
  co_return *outcome;
}

void SpeedTestService::stop() {
  // Comes first because starting_ stays true through the whole settings test, also once its runner
  // exists.
  if (runner_) {
    runner_->stop();
    return;
  }
  if (starting_) {
    // Both are needed: the gate ends the wait for the lease, while the flag covers work that has
    // begun but has no runner yet, for example while it takes the transcription lock. runTest
    // reads the flag as soon as it has a runner.
    stopRequested_ = true;
    if (stopGate_) stopGate_->open();
    return;
  }
  const SpeedTestQueue queue = registry_->read(speedTestQueueProvider);
  if (queue.holdSpeedTestStop) queue.holdSpeedTestStop();
}

std::optional<whisper::SpeedResult> SpeedTestService::current() const {
  const std::shared_ptr<whisper::SpeedTestStore> store = engine_->speedTestStore();
  const std::optional<whisper::HardwareRead> hw = engine_->hardwareNow();
  // Uses only a reading the engine already has and starts none, so before the first hardware read
  // there is no result, even if one is saved.
  if (!store || !hw) return std::nullopt;
  return store->current(SpeedKey::of(*hw, engine_->prefs(), DesktopEngine::forcedCpu()));
}

const services::NotifierProvider<SpeedTestStatusNotifier> speedTestStatusProvider{
    "speedTestStatusProvider", [](services::Ref&) { return std::make_shared<SpeedTestStatusNotifier>(); }};

// By default all members are empty: a settings test then runs directly and only a running test
// counts as busy.
const services::Provider<SpeedTestQueue> speedTestQueueProvider{"speedTestQueueProvider",
                                                                [](services::Ref&) { return SpeedTestQueue{}; }};
VN_INERT_DEFAULT(speedTestQueueProvider)

const services::Provider<std::shared_ptr<SpeedTestService>> speedTestServiceProvider{
    "speedTestServiceProvider", [](services::Ref& ref) {
      // Both capabilities are needed; with either missing, runTest ends with nothingToTest and no
      // test is offered.
      const auto& caps = platform::PlatformCaps::forPlatform();
      return std::make_shared<SpeedTestService>(&ref.registry(), caps.desktop && caps.localTranscription);
    }};

}  // namespace vn::transcription
