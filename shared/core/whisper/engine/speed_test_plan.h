// What a speed test measures on this PC and how it reports: the plan of
// models and devices, whether a test is worth offering, and the running
// status with its stage and problem.
#pragma once

#include "shared/core/whisper/engine/speed_test_records.h"

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vn::whisper {

struct DevicePlan {
  HardwareDevice device;
  qint64 maxPieces = 1;  // the largest number of parallel pieces to try

  bool operator==(const DevicePlan&) const = default;
};

struct ModelPlan {
  EngineModel model = EngineModel::large;
  std::vector<DevicePlan> devices;  // in the order to test

  bool operator==(const ModelPlan&) const = default;
};

struct SpeedTestPlan {
  std::vector<ModelPlan> models;  // in the order to test
  bool floor = false;             // turbo counts only when it reaches the turbo floor
  bool cardBusy = false;          // nothing planned: the card's free memory is too small

  bool operator==(const SpeedTestPlan&) const = default;

  // The sum of the piece limits over every device plan.
  qint64 steps() const;
  bool isEmpty() const { return steps() == 0; }
};

struct SpeedTestNeed {
  bool ask = false;
  bool download = false;
  std::chrono::milliseconds duration{0};

  bool operator==(const SpeedTestNeed&) const = default;

  static SpeedTestNeed none() { return {}; }
  static SpeedTestNeed askFor(std::chrono::milliseconds duration, bool download) {
    return SpeedTestNeed{true, download, duration};
  }
  // "SpeedTestNeed.none", or "SpeedTestNeed.ask(<s> s[, download])".
  QString toString() const;
};

enum class SpeedTestStage { idle, trying, downloading, done, failed };
enum class SpeedTestProblem { busy, hung, nothingMeasured, nothingToTest, stopped };
// What cut the test's last try short, so that a failed test can say why:
// a try ran past its time limit, the engine did not start within its limit
// or failed to run the try, the pieces did not answer their abort, a piece
// heard too little of the sample, or a model could not be made ready.
enum class SpeedTestSnag { overTime, noStart, engineFailed, noAnswer, misheard, modelMissing };

QString speedTestStageName(SpeedTestStage stage);
QString speedTestProblemName(SpeedTestProblem problem);
// "SpeedTestStage.<name>" and "SpeedTestProblem.<name>".
QString toString(SpeedTestStage stage);
QString toString(SpeedTestProblem problem);

struct SpeedTestStatus {
  SpeedTestStage stage = SpeedTestStage::idle;
  double fraction = 0;  // 0..1
  std::optional<EngineModel> model;
  std::optional<HardwareDevice> device;
  qint64 pieces = 0;
  std::optional<SpeedResult> result;
  std::optional<SpeedTestProblem> problem;
  // On a failed test: what cut its last try short, and that try's time limit
  // (zero when the snag has none).
  std::optional<SpeedTestSnag> snag;
  std::chrono::milliseconds limit{0};

  bool operator==(const SpeedTestStatus&) const = default;

  static SpeedTestStatus resting() { return {}; }
  // "SpeedTestStatus(<stage> <percent>%[ <model>][ <device> x<pieces>][ <problem>])".
  QString toString() const;
};

// The model's size in bytes for the card memory rule.
using ModelBytes = std::function<qint64(EngineModel)>;

// The candidates worth measuring on this PC, in the order to test. Pure: a
// function of its arguments only.
SpeedTestPlan planSpeedTest(const QSet<QString>& bad, qint64 threads, bool forcedCpu, bool gpuMarkedBad,
                            const HardwareRead& hardware, const ModelBytes& modelBytes,
                            const DesktopEnginePrefs& prefs);

// The processor's piece limit for a thread count: 8+ give 4, 6-7 give 3,
// 4-5 give 2, fewer give 1.
qint64 processorPieceLimit(qint64 threads);

// The processor as a device of a plan.
HardwareDevice processorDevice(const HardwareRead& hardware);

// What a model needs free on a card: its size, 240 MiB more for turbo, and
// 912 MiB for the engine around it.
qint64 cardNeedBytes(EngineModel model, const ModelBytes& modelBytes);

}  // namespace vn::whisper
