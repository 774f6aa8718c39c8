// SpeedTestService: the application's side of the speed test. It runs one
// test at a time, for a job that tests first (the job queue's speed-test
// phase) or from the settings, publishes the test's status, decides whether a
// test is worth offering, stops a test wherever it is, and after a job's test
// settles which model the job runs with.
//
// Main thread only. One instance lives for the process.
#pragma once

#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/services/registry.h"
#include "shared/core/whisper/speed/speed_test_runner.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vn::async {
class AsyncGate;
}
namespace vn::whisper {
class DesktopEngine;
class TranscribeCancelToken;
}  // namespace vn::whisper

namespace vn::transcription {

// The current status of the speed test, kept for the process.
class SpeedTestStatusNotifier : public services::Notifier<whisper::SpeedTestStatus> {
 public:
  SpeedTestStatusNotifier() : Notifier(whisper::SpeedTestStatus::resting()) {}
  // Every status counts, also one equal to the last.
  void set(const whisper::SpeedTestStatus& status) { publishState(status); }
};
extern const services::NotifierProvider<SpeedTestStatusNotifier> speedTestStatusProvider;

// What the settings run needs of the job queue, so a test never runs beside a
// transcription. Each member may be empty: then the action runs at once,
// nothing is held and the queue never counts as busy.
struct SpeedTestQueue {
  using Action = std::function<QCoro::Task<whisper::SpeedTestOutcome>()>;
  // The action's outcome, or none when the queue declined to run it (jobs
  // pending, a test in progress, or the queue stopped).
  std::function<QCoro::Task<std::optional<whisper::SpeedTestOutcome>>(Action)> runWhileIdle;
  // Holds a Stop for a job that is to run the test first; false without one.
  std::function<bool()> holdSpeedTestStop;
  // Jobs are pending or a test from the settings is in progress.
  std::function<bool()> busyForSpeedTest;
};
extern const services::Provider<SpeedTestQueue> speedTestQueueProvider;

class SpeedTestService {
 public:
  // The facts a test is planned from.
  struct Inputs {
    bool forcedCpu = false;
    bool gpuMarkedBad = false;
    whisper::HardwareRead hw;
    whisper::SpeedKey key;
    whisper::DesktopEnginePrefs prefs;
  };

  // `registry` outlives the service, which tests on the registry's engine;
  // `desktopBuild` is whether this build has the desktop and the
  // transcription capability (the test exists only there).
  explicit SpeedTestService(services::Registry* registry, bool desktopBuild);
  virtual ~SpeedTestService();

  // The job queue's speed-test phase: runs the test for a job; cancelling the
  // job stops it, and `onActivity` is called at every status.
  virtual QCoro::Task<void> run(std::shared_ptr<whisper::TranscribeCancelToken> jobCancel,
                                std::function<void()> onActivity);
  // Runs one test: busy while another runs; nothing to test outside the
  // desktop build or before the store is attached.
  QCoro::Task<whisper::SpeedTestOutcome> runTest(std::shared_ptr<whisper::TranscribeCancelToken> jobCancel = nullptr,
                                                 std::function<void()> onActivity = {});
  // The user stopped the test before the job reached it.
  virtual void stoppedBeforeStart();
  // The model the job runs with after its test, once that model is
  // installed; none when the job was cancelled first. A failed download
  // passes its error on.
  virtual QCoro::Task<std::optional<whisper::EngineModel>> modelForJob(
      whisper::EngineModel model, std::shared_ptr<whisper::TranscribeCancelToken> jobCancel,
      std::function<void()> onActivity);

  // Whether to offer a test now; never fails.
  QCoro::Task<whisper::SpeedTestNeed> need();
  // A test from the settings, while the queue is idle, under the audio
  // processing lease and the transcription lock.
  QCoro::Task<whisper::SpeedTestOutcome> runFromSettings();
  // Stops the running test, a settings test still waiting to start, or else
  // the test a queued job is to run first.
  void stop();
  // The saved result for the current hardware and settings.
  std::optional<whisper::SpeedResult> current() const;

  QCoro::Task<Inputs> read(bool refresh = false) const;

  bool running() const { return runner_ != nullptr; }
  // The keys tested or stopped in this run of the application.
  const std::set<QString>& askedKeys() const { return asked_; }

 private:
  QCoro::Task<whisper::SpeedTestOutcome> settingsRun();
  QCoro::Task<whisper::SpeedTestNeed> offer();
  bool busyNow() const;
  void publish(const whisper::SpeedTestStatus& status) const;
  void publishFailed(whisper::SpeedTestProblem problem) const;

  services::Registry* registry_;
  // The registry's engine: its choice, hardware and saved results.
  std::shared_ptr<whisper::DesktopEngine> engine_;
  bool desktopBuild_;
  std::shared_ptr<whisper::SpeedTestRunner> runner_;
  bool starting_ = false;
  bool stopRequested_ = false;
  std::shared_ptr<async::AsyncGate> stopGate_;
  std::set<QString> asked_;
};

extern const services::Provider<std::shared_ptr<SpeedTestService>> speedTestServiceProvider;

}  // namespace vn::transcription
