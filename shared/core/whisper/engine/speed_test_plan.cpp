// Planning a speed test and the text forms of its records.
#include "shared/core/whisper/engine/speed_test_plan.h"

#include <algorithm>
#include <cmath>

namespace vn::whisper {

namespace {

constexpr qint64 kPlanMiB = 1048576;
constexpr qint64 kTurboExtraBytes = 240 * kPlanMiB;
constexpr qint64 kEngineRoomBytes = 912 * kPlanMiB;
constexpr qint64 kCardPieceLimit = 4;

bool fits(const HardwareDevice& card, EngineModel model, const ModelBytes& modelBytes) {
  // A card that reports no free memory does not fit any model, however small.
  return card.freeBytes > 0 && card.freeBytes >= cardNeedBytes(model, modelBytes);
}

std::optional<DevicePlan> planFor(EngineModel model, const HardwareDevice& device, qint64 threads,
                                  const QSet<QString>& bad) {
  qint64 limit = device.onProcessor ? processorPieceLimit(threads) : kCardPieceLimit;
  for (qint64 count = 1; count <= limit; ++count) {
    // The first bad count ends the range, and higher counts are not planned even when they are not
    // marked themselves. With a limit of 4, a bad 3 leaves 2, and a bad 1 leaves 0, which means no
    // plan for this device.
    if (bad.contains(candidateId(model, device, count))) {
      limit = count - 1;
      break;
    }
  }
  if (limit < 1) return std::nullopt;
  return DevicePlan{device, limit};
}

}  // namespace

qint64 SpeedTestPlan::steps() const {
  qint64 total = 0;
  for (const ModelPlan& m : models) {
    // Every count from 1 up to maxPieces is one step, so a card plan of 4 and a processor plan of
    // 2 make 6.
    for (const DevicePlan& d : m.devices) total += d.maxPieces;
  }
  return total;
}

QString SpeedTestNeed::toString() const {
  if (!ask) return QStringLiteral("SpeedTestNeed.none");
  // The cast cuts to whole seconds, so 1999 ms reads as 1 s.
  const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  return QStringLiteral("SpeedTestNeed.ask(") + QString::number(seconds) + QStringLiteral(" s") +
         (download ? QStringLiteral(", download") : QString()) + u')';
}

QString speedTestStageName(SpeedTestStage stage) {
  switch (stage) {
    case SpeedTestStage::idle: return QStringLiteral("idle");
    case SpeedTestStage::trying: return QStringLiteral("trying");
    case SpeedTestStage::downloading: return QStringLiteral("downloading");
    case SpeedTestStage::done: return QStringLiteral("done");
    case SpeedTestStage::failed: return QStringLiteral("failed");
  }
  return {};
}

QString speedTestProblemName(SpeedTestProblem problem) {
  switch (problem) {
    case SpeedTestProblem::busy: return QStringLiteral("busy");
    case SpeedTestProblem::hung: return QStringLiteral("hung");
    case SpeedTestProblem::nothingMeasured: return QStringLiteral("nothingMeasured");
    case SpeedTestProblem::nothingToTest: return QStringLiteral("nothingToTest");
    case SpeedTestProblem::stopped: return QStringLiteral("stopped");
  }
  return {};
}

QString toString(SpeedTestStage stage) { return QStringLiteral("SpeedTestStage.") + speedTestStageName(stage); }
QString toString(SpeedTestProblem problem) {
  return QStringLiteral("SpeedTestProblem.") + speedTestProblemName(problem);
}

QString SpeedTestStatus::toString() const {
  QString text = QStringLiteral("SpeedTestStatus(") + speedTestStageName(stage) + u' ' +
                 QString::number(static_cast<qint64>(std::llround(fraction * 100))) + u'%';
  if (model) text += u' ' + engineModelId(*model);
  if (device) text += u' ' + device->name + QStringLiteral(" x") + QString::number(pieces);
  if (problem) text += u' ' + speedTestProblemName(*problem);
  return text + u')';
}

qint64 processorPieceLimit(qint64 threads) {
  for (qint64 limit : {4, 3, 2}) {
    // The integer division asks for at least two threads per piece. For 7 threads, 7 / 4 is 1 and
    // fails, while 7 / 3 is 2 and gives 3.
    if (threads / limit > 1) return limit;
  }
  return 1;
}

HardwareDevice processorDevice(const HardwareRead& hardware) {
  // The values follow the field order of HardwareDevice: name, onProcessor, integrated, the
  // ordinal and the Vulkan index, then total and free bytes. Reordering that struct would silently
  // change their meaning.
  return HardwareDevice{hardware.cpuName, true, false, -1, -1, 0, 0};
}

qint64 cardNeedBytes(EngineModel model, const ModelBytes& modelBytes) {
  // A turbo model of 1600 MiB needs 1600 + 240 + 912 = 2752 MiB free.
  return modelBytes(model) + (model == EngineModel::turbo ? kTurboExtraBytes : 0) + kEngineRoomBytes;
}

SpeedTestPlan planSpeedTest(const QSet<QString>& bad, qint64 threads, bool forcedCpu, bool gpuMarkedBad,
                            const HardwareRead& hardware, const ModelBytes& modelBytes,
                            const DesktopEnginePrefs& prefs) {
  const bool cardUsable = prefs.gpuAllowed && !forcedCpu && !gpuMarkedBad && hardware.probeOk;
  // The floor applies when the prefs name no model and a card may be used, but the probe gave no
  // best card. Turbo and large are then both measured, and SpeedRules::pickResult() chooses with
  // the same flag.
  const bool floor = !prefs.model && cardUsable && hardware.bestOrdinal < 0;

  std::vector<EngineModel> toTest;
  if (prefs.model) {
    toTest = {*prefs.model};
  } else if (floor) {
    toTest = {EngineModel::turbo, EngineModel::large};
  } else if (cardUsable) {
    toTest = {EngineModel::turbo};
  } else {
    toTest = {EngineModel::large};
  }

  // toTest holds one model in this branch, because the two-model case needs bestOrdinal below 0.
  if (cardUsable && hardware.bestOrdinal >= 0) {
    const std::optional<HardwareDevice> best = hardware.gpuAt(hardware.bestOrdinal);
    // With free memory of 0 or less the busy answer is not given. The loop below still leaves such
    // a card out, since fits() refuses it.
    if (best && best->freeBytes > 0) {
      for (EngineModel model : toTest) {
        // A best card without room ends planning for the whole test, even for a model that the
        // processor could run. The empty plan with cardBusy set differs from one that merely has
        // no candidates.
        if (!fits(*best, model, modelBytes)) return SpeedTestPlan{{}, false, true};
      }
    }
  }

  SpeedTestPlan plan;
  plan.floor = floor;
  for (EngineModel model : toTest) {
    ModelPlan modelPlan{model, {}};
    if (cardUsable) {
      for (const HardwareDevice& card : hardware.devices) {
        if (card.onProcessor || !fits(card, model, modelBytes)) continue;
        if (auto p = planFor(model, card, threads, bad)) modelPlan.devices.push_back(*p);
      }
      // Integrated devices give way only when a discrete card got a plan. If the discrete cards
      // lack room or their single-piece candidate is marked bad, the integrated ones stay.
      const bool anyDiscrete = std::any_of(modelPlan.devices.begin(), modelPlan.devices.end(),
                                           [](const DevicePlan& d) { return !d.device.integrated; });
      if (anyDiscrete) {
        std::erase_if(modelPlan.devices, [](const DevicePlan& d) { return d.device.integrated; });
      }
    }
    // Turbo gets no processor plan, so a turbo preference without a usable card yields an empty
    // plan. For the other models the processor comes after the cards.
    if (model != EngineModel::turbo) {
      if (auto p = planFor(model, processorDevice(hardware), threads, bad)) modelPlan.devices.push_back(*p);
    }
    // Models without a device are dropped, so plan.models has no entry that would add no steps.
    if (!modelPlan.devices.empty()) plan.models.push_back(std::move(modelPlan));
  }
  return plan;
}

}  // namespace vn::whisper
