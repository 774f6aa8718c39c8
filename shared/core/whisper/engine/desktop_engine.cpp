// The engine choice: today's rule, the processor fallback, and the setup a
// saved speed test found best for this hardware.
#include "shared/core/whisper/engine/desktop_engine.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/whisper/engine/speed_test_store.h"

#include <set>

namespace vn::whisper {

namespace {

constexpr double kBytesPerGiB = 1073741824.0;

struct EngineState {
  DesktopEnginePrefs prefs;
  std::optional<DesktopEngineChoice> choice;
  std::set<QString> unhealthy;
  std::shared_ptr<SpeedTestStore> speedTestStore;
};

EngineState& engineState() {
  static EngineState state;
  return state;
}

bool cardMayBeUsedWith(const DesktopEnginePrefs& prefs) { return prefs.gpuAllowed && !DesktopEngine::forcedCpu(); }

}  // namespace

// The rules behind choose(); a friend of DesktopEngine, so they reach the
// kept probe.
class DesktopEngineRules {
 public:
  static DesktopEngineChoice cpu(const QString& reason, const DesktopEnginePrefs& prefs,
                                 const std::optional<GpuProbeResult>& probe) {
    DesktopEngineChoice c;
    c.model = prefs.model && !engineModelNeedsGpu(*prefs.model) ? *prefs.model : EngineModel::large;
    c.device = DesktopEngine::cpuNameOf(probe ? probe : DesktopEngine::lastProbe());
    c.reason = reason;
    return c;
  }

  static QCoro::Task<DesktopEngineChoice> todaysRule(std::optional<GpuProbeResult> probeOverride,
                                                     DesktopEnginePrefs prefs) {
    if (DesktopEngine::forcedCpu()) co_return cpu(QStringLiteral("forced by VARNOLET_FORCE_CPU"), prefs, probeOverride);
    if (!prefs.gpuAllowed) co_return cpu(QStringLiteral("graphics card turned off in Settings"), prefs, probeOverride);
    if (engineState().unhealthy.contains(QString())) {
      co_return cpu(QStringLiteral("GPU failed earlier this session"), prefs, probeOverride);
    }
    GpuProbeResult probe;
    if (probeOverride) {
      probe = *probeOverride;
      DesktopEngine::keepProbe(probe);
    } else {
      probe = co_await DesktopEngine::detectGpu();
    }
    if (!probe.ok) {
      const QString reason = probe.timedOut
                                 ? QStringLiteral("GPU probe timed out after %1ms (Vulkan hang guard)").arg(probe.elapsedMs)
                                 : QStringLiteral("GPU probe failed: ") + probe.error;
      co_return cpu(reason, prefs, probe);
    }
    const auto card = DesktopEngine::bestCard(probe);
    if (!card) co_return cpu(QStringLiteral("no discrete Vulkan GPU with enough memory"), prefs, probe);
    const QString description = card->desc.trimmed();
    if (DesktopEngine::gpuUnhealthy(description)) {
      co_return cpu(QStringLiteral("GPU failed earlier this session"), prefs, probe);
    }
    DesktopEngineChoice c;
    c.model = prefs.model.value_or(EngineModel::turbo);
    c.gpu = true;
    c.vk = card->vk;
    c.gpuOrdinal = probe.gpuOrdinalOf(*card);
    c.device = description;
    c.dtw = c.model == EngineModel::turbo;
    c.reason = QStringLiteral("GPU %1 (%2 GiB)")
                   .arg(description, QString::number(static_cast<double>(card->totalBytes) / kBytesPerGiB, 'f', 1));
    co_return c;
  }

  static QCoro::Task<HardwareRead> hardwareFor(DesktopEnginePrefs prefs, std::optional<GpuProbeResult> probeOverride,
                                               bool refresh) {
    if (!cardMayBeUsedWith(prefs)) co_return HardwareRead::processorOnly();
    if (probeOverride) co_return HardwareRead::from(*probeOverride);
    const GpuProbeResult probe = co_await DesktopEngine::detectGpu(refresh);
    co_return HardwareRead::from(probe);
  }

  static std::optional<DesktopEngineChoice> savedSetup(const std::optional<SpeedResult>& result,
                                                       const HardwareRead& read, const DesktopEnginePrefs& prefs,
                                                       const DesktopEngineChoice& rule) {
    if (!result || !result->setup) return std::nullopt;
    const SpeedSetup& setup = *result->setup;
    if (prefs.model && *prefs.model != setup.model) return std::nullopt;
    const bool ruleFellBackToLarge = !rule.gpu && rule.model == EngineModel::large;
    if (!prefs.model && setup.model != rule.model && !ruleFellBackToLarge) return std::nullopt;

    const QString date = result->at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    DesktopEngineChoice c;
    c.model = setup.model;
    c.pieces = static_cast<int>(setup.pieces);
    c.threads = static_cast<int>(setup.threads);
    if (!setup.device.onProcessor) {
      if (!cardMayBeUsedWith(prefs) || !read.probeOk) return std::nullopt;
      const auto device = read.gpuAt(setup.device.gpuOrdinal);
      if (!device || device->name != setup.device.name) return std::nullopt;
      if (DesktopEngine::gpuUnhealthy(device->name)) return std::nullopt;
      c.gpu = true;
      c.vk = static_cast<int>(device->vulkanIndex);
      c.gpuOrdinal = static_cast<int>(device->gpuOrdinal);
      c.device = device->name;
      c.stateBytes = setup.stateBytes;
      c.dtw = setup.model == EngineModel::turbo;
      c.reason = QStringLiteral("speed test %1: %2 at once on %3").arg(date, QString::number(setup.pieces), device->name);
      return c;
    }
    if (engineModelNeedsGpu(setup.model)) return std::nullopt;
    c.device = read.cpuName;
    c.reason = QStringLiteral("speed test %1: %2 at once on %3")
                   .arg(date, QString::number(setup.pieces),
                        read.cpuName.isEmpty() ? QStringLiteral("the processor") : read.cpuName);
    return c;
  }

  static QCoro::Task<DesktopEngineChoice> decide(std::optional<GpuProbeResult> probeOverride,
                                                 DesktopEnginePrefs prefs) {
    const DesktopEngineChoice rule = co_await todaysRule(probeOverride, prefs);
    const std::shared_ptr<SpeedTestStore> store = engineState().speedTestStore;
    if (!store) co_return rule;
    const HardwareRead read = co_await hardwareFor(prefs, probeOverride, false);
    const auto result = store->current(SpeedKey::of(read, prefs, DesktopEngine::forcedCpu()));
    co_return savedSetup(result, read, prefs, rule).value_or(rule);
  }
};

QCoro::Task<DesktopEngineChoice> DesktopEngine::choose() {
  if (const auto& cached = engineState().choice) co_return *cached;
  const DesktopEngineChoice choice = co_await DesktopEngineRules::decide(std::nullopt, engineState().prefs);
  engineState().choice = choice;
  diagnostics::AppLog::breadcrumb(QStringLiteral("desktop engine: ") + choice.toString());
  co_return choice;
}

QCoro::Task<DesktopEngineChoice> DesktopEngine::chooseFor(EngineModel model) {
  DesktopEngineChoice choice = co_await choose();
  if (choice.model != model) {
    const QString deviceText = !choice.device.isEmpty() ? choice.device
                               : choice.gpu             ? QStringLiteral("the graphics card")
                                                        : QStringLiteral("the processor");
    choice.model = model;
    choice.dtw = model == EngineModel::turbo;
    choice.pieces = 1;
    choice.threads = 0;
    choice.stateBytes = 0;
    choice.reason = engineModelId(model) + QStringLiteral(" named by the job on ") + deviceText;
  }
  diagnostics::AppLog::breadcrumb(QStringLiteral("desktop engine run: ") + choice.toString());
  co_return choice;
}

void DesktopEngine::configure(const DesktopEnginePrefs& prefs) {
  EngineState& state = engineState();
  if (state.prefs == prefs) return;
  state.prefs = prefs;
  state.choice.reset();
}

DesktopEnginePrefs DesktopEngine::prefs() { return engineState().prefs; }

void DesktopEngine::forgetChoice() { engineState().choice.reset(); }

QCoro::Task<HardwareRead> DesktopEngine::hardware(bool refresh) {
  return DesktopEngineRules::hardwareFor(engineState().prefs, std::nullopt, refresh);
}

std::optional<HardwareRead> DesktopEngine::hardwareNow() {
  if (!cardMayBeUsed()) return HardwareRead::processorOnly();
  if (const auto probe = lastProbe()) return HardwareRead::from(*probe);
  return std::nullopt;
}

void DesktopEngine::markGpuUnhealthy(const QString& reason, const QString& device) {
  const QString name = device.trimmed();
  EngineState& state = engineState();
  state.unhealthy.insert(name);
  state.choice.reset();
  diagnostics::AppLog::breadcrumb(QStringLiteral("desktop engine: ") +
                                  (name.isEmpty() ? QStringLiteral("every GPU") : name) +
                                  QStringLiteral(" marked unhealthy (") + reason + u')');
}

bool DesktopEngine::gpuUnhealthy(const QString& name) {
  const std::set<QString>& unhealthy = engineState().unhealthy;
  return unhealthy.contains(QString()) || unhealthy.contains(name.trimmed());
}

bool DesktopEngine::gpuMarkedUnhealthy() { return !engineState().unhealthy.empty(); }

bool DesktopEngine::cardMayBeUsed() { return cardMayBeUsedWith(engineState().prefs); }

bool DesktopEngine::forcedCpu() {
  if (!qEnvironmentVariableIsSet("VARNOLET_FORCE_CPU")) return false;
  const QString value = qEnvironmentVariable("VARNOLET_FORCE_CPU");
  return !value.isEmpty() && value != QStringLiteral("0");
}

std::shared_ptr<SpeedTestStore> DesktopEngine::speedTestStore() { return engineState().speedTestStore; }

void DesktopEngine::attachSpeedTestStore(std::shared_ptr<SpeedTestStore> store) {
  engineState().speedTestStore = std::move(store);
}

void DesktopEngine::resetForTests() {
  engineState() = EngineState{};
  resetProbeForTests();
}

}  // namespace vn::whisper
