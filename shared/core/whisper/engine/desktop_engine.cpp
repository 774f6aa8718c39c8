// The engine choice: today's rule, the processor fallback, and the setup a
// saved speed test found best for this hardware.
#include "shared/core/whisper/engine/desktop_engine.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/whisper/engine/desktop_engine_state.h"
#include "shared/core/whisper/engine/speed_test_store.h"

#include <utility>

namespace vn::whisper {

namespace {

// Decides in two passes: todaysRule makes a choice from prefs, environment, probe and card health,
// then savedSetup may replace it with a stored speed-test result that still fits. The
// DesktopEngine methods mostly hand over to DesktopEngineRules, whose coroutines hold the shared
// DesktopEngineState themselves. choose keeps its answer in that state until changed prefs,
// forgetChoice or markGpuUnhealthy clear it, and chooseFor adapts a copy to the model a job names.
// The probe answer and the unhealthy names outlive such a reset, so deciding again can reuse them.
constexpr double kBytesPerGiB = 1073741824.0;

using State = std::shared_ptr<DesktopEngineState>;

bool cardMayBeUsedWith(const DesktopEnginePrefs& prefs) { return prefs.gpuAllowed && !DesktopEngine::forcedCpu(); }

// An empty entry in the set stands for every card, so it is looked up before the name. Only the
// asked name is trimmed here; markGpuUnhealthy trims the stored ones.
bool unhealthyIn(const DesktopEngineState& state, const QString& name) {
  return state.unhealthy.contains(QString()) || state.unhealthy.contains(name.trimmed());
}

// The rules behind choose(), over the engine's state.
class DesktopEngineRules {
 public:
  // The chosen model survives the fallback unless it needs a card; then, and for the automatic
  // choice, it is large. Without a probe of its own the processor's name comes from the kept one,
  // and stays empty when there is none.
  static DesktopEngineChoice cpu(const State& state, const QString& reason, const DesktopEnginePrefs& prefs,
                                 const std::optional<GpuProbeResult>& probe) {
    DesktopEngineChoice c;
    c.model = prefs.model && !engineModelNeedsGpu(*prefs.model) ? *prefs.model : EngineModel::large;
    c.device = DesktopEngine::cpuNameOf(probe ? probe : state->lastProbe);
    c.reason = reason;
    return c;
  }

  static QCoro::Task<DesktopEngineChoice> todaysRule(State state, std::optional<GpuProbeResult> probeOverride,
                                                     DesktopEnginePrefs prefs) {
    // The three checks before the probe need no device list, so in these cases the rule starts no
    // child process.
    if (DesktopEngine::forcedCpu()) {
      co_return cpu(state, QStringLiteral("forced by VARNOLET_FORCE_CPU"), prefs, probeOverride);
    }
    if (!prefs.gpuAllowed) {
      co_return cpu(state, QStringLiteral("graphics card turned off in Settings"), prefs, probeOverride);
    }
    if (state->unhealthy.contains(QString())) {
      co_return cpu(state, QStringLiteral("GPU failed earlier this session"), prefs, probeOverride);
    }
    GpuProbeResult probe;
    if (probeOverride) {
      probe = *probeOverride;
      // An override is kept as the last probe too, so later reads without an override see the same
      // devices.
      state->lastProbe = probe;
    } else {
      QCoro::Task<GpuProbeResult> detecting = detectGpuIn(state, false);
      probe = co_await std::move(detecting);
    }
    if (!probe.ok) {
      const QString reason = probe.timedOut
                                 ? QStringLiteral("GPU probe timed out after %1ms (Vulkan hang guard)").arg(probe.elapsedMs)
                                 : QStringLiteral("GPU probe failed: ") + probe.error;
      co_return cpu(state, reason, prefs, probe);
    }
    const auto card = DesktopEngine::bestCard(probe);
    if (!card) co_return cpu(state, QStringLiteral("no discrete Vulkan GPU with enough memory"), prefs, probe);
    const QString description = card->desc.trimmed();
    // The early check could only see the mark for every card. A mark for this one card can be
    // matched only now that its name is known.
    if (unhealthyIn(*state, description)) {
      co_return cpu(state, QStringLiteral("GPU failed earlier this session"), prefs, probe);
    }
    DesktopEngineChoice c;
    c.model = prefs.model.value_or(EngineModel::turbo);
    c.gpu = true;
    c.vk = card->vk;
    c.gpuOrdinal = probe.gpuOrdinalOf(*card);
    c.device = description;
    c.dtw = c.model == EngineModel::turbo;
    // Shows the memory in GiB with one decimal: 8,589,934,592 bytes become 8.0.
    c.reason = QStringLiteral("GPU %1 (%2 GiB)")
                   .arg(description, QString::number(static_cast<double>(card->totalBytes) / kBytesPerGiB, 'f', 1));
    co_return c;
  }

  static QCoro::Task<HardwareRead> hardwareFor(State state, DesktopEnginePrefs prefs,
                                               std::optional<GpuProbeResult> probeOverride, bool refresh) {
    // The switches come before the override and the probe: with the card forbidden, even a refresh
    // starts no probe.
    if (!cardMayBeUsedWith(prefs)) co_return HardwareRead::processorOnly();
    if (probeOverride) co_return HardwareRead::from(*probeOverride);
    QCoro::Task<GpuProbeResult> detecting = detectGpuIn(std::move(state), refresh);
    const GpuProbeResult probe = co_await std::move(detecting);
    co_return HardwareRead::from(probe);
  }

  // Returns the stored setup as a choice, or nothing as soon as one condition fails; decide then
  // keeps the rule's choice.
  static std::optional<DesktopEngineChoice> savedSetup(const DesktopEngineState& state,
                                                       const std::optional<SpeedResult>& result,
                                                       const HardwareRead& read, const DesktopEnginePrefs& prefs,
                                                       const DesktopEngineChoice& rule) {
    if (!result || !result->setup) return std::nullopt;
    const SpeedSetup& setup = *result->setup;
    if (prefs.model && *prefs.model != setup.model) return std::nullopt;
    const bool ruleFellBackToLarge = !rule.gpu && rule.model == EngineModel::large;
    // For the automatic choice the stored model must equal the rule's, so a stored large does not
    // displace turbo on a card. The exception is a rule that fell back to large on the processor:
    // there a setup with another model may still win.
    if (!prefs.model && setup.model != rule.model && !ruleFellBackToLarge) return std::nullopt;

    const QString date = result->at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    DesktopEngineChoice c;
    c.model = setup.model;
    c.pieces = static_cast<int>(setup.pieces);
    c.threads = static_cast<int>(setup.threads);
    if (!setup.device.onProcessor) {
      if (!cardMayBeUsedWith(prefs) || !read.probeOk) return std::nullopt;
      const auto device = read.gpuAt(setup.device.gpuOrdinal);
      // Position and name must both match. If the test ran on the card at position 0 and another
      // card holds that position now, the measured figures do not apply to it.
      if (!device || device->name != setup.device.name) return std::nullopt;
      if (unhealthyIn(state, device->name)) return std::nullopt;
      c.gpu = true;
      // The Vulkan index comes from the current read, not from the stored setup, since it is what
      // addresses the card in this run.
      c.vk = static_cast<int>(device->vulkanIndex);
      c.gpuOrdinal = static_cast<int>(device->gpuOrdinal);
      c.device = device->name;
      c.stateBytes = setup.stateBytes;
      c.dtw = setup.model == EngineModel::turbo;
      c.reason = QStringLiteral("speed test %1: %2 at once on %3").arg(date, QString::number(setup.pieces), device->name);
      return c;
    }
    // From here the setup is for the processor. The card fields keep their defaults: gpu false,
    // both indexes -1, stateBytes 0 and dtw false.
    if (engineModelNeedsGpu(setup.model)) return std::nullopt;
    c.device = read.cpuName;
    c.reason = QStringLiteral("speed test %1: %2 at once on %3")
                   .arg(date, QString::number(setup.pieces),
                        read.cpuName.isEmpty() ? QStringLiteral("the processor") : read.cpuName);
    return c;
  }

  static QCoro::Task<DesktopEngineChoice> decide(State state, std::optional<GpuProbeResult> probeOverride,
                                                 DesktopEnginePrefs prefs) {
    // The rule runs first because savedSetup compares the stored model with the rule's, and
    // because its probe is then usually kept for the hardware read below.
    QCoro::Task<DesktopEngineChoice> ruling = todaysRule(state, probeOverride, prefs);
    const DesktopEngineChoice rule = co_await std::move(ruling);
    const std::shared_ptr<SpeedTestStore> store = state->speedTestStore;
    if (!store) co_return rule;
    // This can itself start the probe: when every card is marked unhealthy the rule returns before
    // probing, yet the key for the stored result still needs the hardware. A processor setup can
    // then be used, while savedSetup turns down a card.
    QCoro::Task<HardwareRead> reading = hardwareFor(state, prefs, probeOverride, false);
    const HardwareRead read = co_await std::move(reading);
    const auto result = store->current(SpeedKey::of(read, prefs, DesktopEngine::forcedCpu()));
    co_return savedSetup(*state, result, read, prefs, rule).value_or(rule);
  }

  static QCoro::Task<DesktopEngineChoice> choose(State state) {
    // A cached choice is returned without a new log line; only a fresh decision is stored and
    // logged.
    if (const auto& cached = state->choice) co_return *cached;
    QCoro::Task<DesktopEngineChoice> deciding = decide(state, std::nullopt, state->prefs);
    const DesktopEngineChoice choice = co_await std::move(deciding);
    state->choice = choice;
    diagnostics::AppLog::breadcrumb(QStringLiteral("desktop engine: ") + choice.toString());
    co_return choice;
  }

  static QCoro::Task<DesktopEngineChoice> chooseFor(State state, EngineModel model) {
    QCoro::Task<DesktopEngineChoice> choosing = choose(std::move(state));
    DesktopEngineChoice choice = co_await std::move(choosing);
  // Another model keeps the device but drops what was measured for the first one. A cached turbo
  // choice with 4 pieces becomes, for a job naming large, 1 piece, default threads, no known state
  // size and no DTW. The cached choice itself is untouched, as this is a copy.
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
};

}  // namespace

// Only stores the program path; no probe runs until a choice or a hardware read asks for one.
DesktopEngine::DesktopEngine(std::optional<QString> probeProgram) : state_(std::make_shared<DesktopEngineState>()) {
  state_->probeProgram = probeProgram.value_or(defaultProbeProgram());
}

DesktopEngine::~DesktopEngine() = default;

QCoro::Task<DesktopEngineChoice> DesktopEngine::choose() { return DesktopEngineRules::choose(state_); }

QCoro::Task<DesktopEngineChoice> DesktopEngine::chooseFor(EngineModel model) {
  return DesktopEngineRules::chooseFor(state_, model);
}

void DesktopEngine::configure(const DesktopEnginePrefs& prefs) {
  // Equal prefs return early, so repeated calls with the same settings do not force a new
  // decision.
  if (state_->prefs == prefs) return;
  state_->prefs = prefs;
  state_->choice.reset();
}

DesktopEnginePrefs DesktopEngine::prefs() const { return state_->prefs; }

void DesktopEngine::forgetChoice() { state_->choice.reset(); }

QCoro::Task<HardwareRead> DesktopEngine::hardware(bool refresh) {
  return DesktopEngineRules::hardwareFor(state_, state_->prefs, std::nullopt, refresh);
}

// The kept probe may be a failed one, so a returned value does not by itself mean that the cards
// are known; probeOk tells.
std::optional<HardwareRead> DesktopEngine::hardwareNow() const {
  if (!cardMayBeUsed()) return HardwareRead::processorOnly();
  if (const auto& probe = state_->lastProbe) return HardwareRead::from(*probe);
  return std::nullopt;
}

// A name of spaces trims to empty and so marks every card. The mark takes effect at the next
// choose, which decides anew because the cached choice is dropped here; the kept probe stays.
void DesktopEngine::markGpuUnhealthy(const QString& reason, const QString& device) {
  const QString name = device.trimmed();
  state_->unhealthy.insert(name);
  state_->choice.reset();
  diagnostics::AppLog::breadcrumb(QStringLiteral("desktop engine: ") +
                                  (name.isEmpty() ? QStringLiteral("every GPU") : name) +
                                  QStringLiteral(" marked unhealthy (") + reason + u')');
}

bool DesktopEngine::gpuUnhealthy(const QString& name) const { return unhealthyIn(*state_, name); }

// True after a single card was marked, even if other cards are still usable; gpuUnhealthy answers
// for one card.
bool DesktopEngine::gpuMarkedUnhealthy() const { return !state_->unhealthy.empty(); }

bool DesktopEngine::cardMayBeUsed() const { return cardMayBeUsedWith(state_->prefs); }

bool DesktopEngine::forcedCpu() {
  if (!qEnvironmentVariableIsSet("VARNOLET_FORCE_CPU")) return false;
  const QString value = qEnvironmentVariable("VARNOLET_FORCE_CPU");
  // Other text counts as set: "1" forces the processor, and so does "false".
  return !value.isEmpty() && value != QStringLiteral("0");
}

std::shared_ptr<SpeedTestStore> DesktopEngine::speedTestStore() const { return state_->speedTestStore; }

// Leaves the cached choice alone: one made before the store arrived is not refined until something
// clears it.
void DesktopEngine::attachSpeedTestStore(std::shared_ptr<SpeedTestStore> store) {
  state_->speedTestStore = std::move(store);
}

QCoro::Task<GpuProbeResult> DesktopEngine::detectGpu(bool refresh) { return detectGpuIn(state_, refresh); }

QString DesktopEngine::probeProgram() const { return state_->probeProgram; }

const services::Provider<std::shared_ptr<DesktopEngine>> desktopEngineProvider{
    "desktopEngineProvider", [](services::Ref&) { return std::make_shared<DesktopEngine>(); }};

}  // namespace vn::whisper
