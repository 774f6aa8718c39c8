// SpeedTestRunner: one speed test. It plans the candidates for this PC, makes
// each planned model ready, and device by device opens a speed rig with one
// piece, measures it, and adds a piece while that keeps paying off. Every
// measured setup is stored at once, a marker names the candidate under test
// so a crash is caught at the next start, candidates that misbehave are
// recorded as bad for this hardware, and at the end the best setup is saved
// as the key's result.
//
// Main thread only; the pieces run in the crew's lane workers.
#pragma once

#include "shared/core/util/async/promise.h"
#include "shared/core/whisper/crew/speed_rig.h"
#include "shared/core/whisper/engine/speed_test_plan.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::clock {
class Clock;
}

namespace vn::whisper {

class SpeedTestStore;

// The material a test transcribes: 16 kHz mono samples and the words spoken.
struct SpeedSample {
  std::vector<float> samples;
  QStringList words;
};

struct SpeedTestOutcome {
  std::optional<SpeedResult> result;
  std::optional<SpeedTestProblem> problem;

  bool operator==(const SpeedTestOutcome&) const = default;
};

using OpenSpeedRig = std::function<QCoro::Task<RigOpening>(CrewSetup, RigOptions)>;

struct SpeedTestRunnerParts {
  std::shared_ptr<SpeedTestStore> store;
  qint64 threads = 1;  // processor threads for one piece
  // Makes the model file available (downloading it when needed); true when ready.
  std::function<QCoro::Task<bool>(EngineModel, std::function<void(double)>)> ensureModel;
  std::function<QCoro::Task<QString>(EngineModel)> modelPath;
  ModelBytes modelBytes;
  // Marks the card unhealthy for the rest of the application's run.
  std::function<void(const QString& reason, const HardwareDevice& device)> markCardBad;
  std::function<void(const SpeedTestStatus&)> onStatus;
  OpenSpeedRig openRig;                              // none: CrewSpeedRig::open
  std::function<void(const QString&)> crashIfAsked;  // none: nothing
  std::function<void()> forgetChoice;                // the engine's choice is stale; none: nothing
  std::shared_ptr<clock::Clock> clock;               // none: the system clock
};

class SpeedTestRunner final : public std::enable_shared_from_this<SpeedTestRunner> {
 public:
  static constexpr double kMoreGain = 1.05;
  static constexpr double kRivalFactor = 1.5;
  static constexpr double kLeastOverlap = 0.5;
  static constexpr qint64 kCardRoomBytes = 536870912;
  static constexpr std::chrono::milliseconds kLoadLimit{120000};
  static constexpr std::chrono::milliseconds kAbortWait{15000};

  explicit SpeedTestRunner(SpeedTestRunnerParts parts);

  // The plan for a key: the store's bad set for the key's fingerprint joined
  // with the processor's; the empty plan for the card when a card was marked
  // unhealthy or the probe gave nothing.
  SpeedTestPlan plan(bool forcedCpu, bool gpuMarkedBad, const HardwareRead& hardware, const SpeedKey& key,
                     const DesktopEnginePrefs& prefs) const;

  // Busy at once while a run is under way; otherwise runs the test.
  QCoro::Task<SpeedTestOutcome> run(bool forcedCpu, bool gpuMarkedBad, HardwareRead hardware, SpeedKey key,
                                    DesktopEnginePrefs prefs, SpeedSample sample);
  // May come at any time, also before run; the runner stays stopped.
  void stop();

  bool running() const { return running_; }
  bool stopped() const { return stopped_; }
  // Completes when the runner is stopped.
  async::Promise<std::monostate> stopSignal() const { return stopSignal_; }

 private:
  struct Run;

  QCoro::Task<SpeedTestOutcome> go(std::shared_ptr<Run> run);
  QCoro::Task<SpeedTestOutcome> empty(std::shared_ptr<Run> run);
  QCoro::Task<void> model(std::shared_ptr<Run> run, ModelPlan plan);
  QCoro::Task<void> device(std::shared_ptr<Run> run, EngineModel model, QString path, DevicePlan plan);
  QCoro::Task<std::optional<double>> speed(std::shared_ptr<Run> run, std::shared_ptr<SpeedRig> rig, QString candidate,
                                           QString fingerprint, EngineModel model, HardwareDevice device,
                                           qint64 pieces, qint64 threads);
  // The round's wall time when it is usable: timed, and every piece heard
  // enough of the sample.
  // `limit` is the pass's time limit, which a failed test names.
  QCoro::Task<std::optional<std::chrono::microseconds>> usable(std::shared_ptr<Run> run, RoundOutcome outcome,
                                                               QString candidate, QString fingerprint,
                                                               HardwareDevice device, std::chrono::milliseconds limit);
  QCoro::Task<std::optional<std::chrono::microseconds>> wall(std::shared_ptr<Run> run, RoundOutcome outcome,
                                                             QString candidate, QString fingerprint,
                                                             HardwareDevice device, std::chrono::milliseconds limit);
  QCoro::Task<bool> heard(std::shared_ptr<Run> run, RoundOutcome outcome, QString candidate, QString fingerprint);
  QCoro::Task<void> hang(std::shared_ptr<Run> run, QString candidate, QString fingerprint, HardwareDevice device,
                         QString why);
  QCoro::Task<SpeedTestOutcome> end(std::shared_ptr<Run> run);
  QCoro::Task<std::optional<SpeedResult>> save(std::shared_ptr<Run> run, std::optional<SpeedSetup> setup,
                                               bool complete, bool askAgain);
  SpeedTestOutcome finish(Run& run, std::optional<SpeedResult> result, std::optional<SpeedTestProblem> problem);
  void report(Run& run, SpeedTestStage stage, std::optional<double> fraction = std::nullopt,
              std::optional<EngineModel> model = std::nullopt, std::optional<HardwareDevice> device = std::nullopt,
              qint64 pieces = 0, std::optional<SpeedResult> result = std::nullopt,
              std::optional<SpeedTestProblem> problem = std::nullopt,
              std::optional<SpeedTestSnag> snag = std::nullopt);
  std::optional<double> rival(const Run& run, EngineModel model) const;
  bool over(const Run& run) const;

  const SpeedTestRunnerParts parts_;
  bool running_ = false;
  bool stopped_ = false;
  async::Promise<std::monostate> stopSignal_;
  std::shared_ptr<SpeedRig> rig_;
};

}  // namespace vn::whisper
