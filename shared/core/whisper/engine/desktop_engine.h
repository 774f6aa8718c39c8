// DesktopEngine: how transcription runs on this PC, decided once per run of
// the application. It learns the graphics cards from the device probe (a
// child process, so a hanging driver cannot hang the application), applies
// today's rule (settings, environment, probe, card health) and refines it
// with the setup a saved speed test found best for this hardware.
//
// The registry holds the app's engine (desktopEngineProvider): its choice,
// probe answer and card health last as long as the registry. Main thread
// only.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/whisper/engine/desktop_engine_choice.h"
#include "shared/core/whisper/engine/desktop_engine_prefs.h"
#include "shared/core/whisper/engine/gpu_probe_result.h"
#include "shared/core/whisper/engine/hardware_read.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vn::whisper {

class SpeedTestStore;
struct DesktopEngineState;

class DesktopEngine {
 public:
  // Probes with `probeProgram`, or varnolet_probe beside the executable.
  explicit DesktopEngine(std::optional<QString> probeProgram = std::nullopt);
  ~DesktopEngine();
  DesktopEngine(const DesktopEngine&) = delete;
  DesktopEngine& operator=(const DesktopEngine&) = delete;

  // ---- the choice ----

  // The cached choice, or a new one (cached and logged).
  QCoro::Task<DesktopEngineChoice> choose();
  // The choice for a job that names its model; logged, never cached.
  QCoro::Task<DesktopEngineChoice> chooseFor(EngineModel model);
  // Replaces the prefs and forgets the choice when the model or the card
  // switch differs. Starts as automatic with the card allowed.
  void configure(const DesktopEnginePrefs& prefs);
  DesktopEnginePrefs prefs() const;
  void forgetChoice();

  QCoro::Task<HardwareRead> hardware(bool refresh = false);
  // Without waiting: the processor alone when the card may not be used, else
  // built from the kept probe, or none before the first probe.
  std::optional<HardwareRead> hardwareNow() const;

  // Marks one card (or, with an empty name, every card) unhealthy for the
  // engine's lifetime and forgets the choice.
  void markGpuUnhealthy(const QString& reason, const QString& device = {});
  bool gpuUnhealthy(const QString& name) const;
  bool gpuMarkedUnhealthy() const;
  // The prefs allow the card and VARNOLET_FORCE_CPU does not forbid it.
  bool cardMayBeUsed() const;
  // VARNOLET_FORCE_CPU is set, not empty and not "0"; read on every use.
  static bool forcedCpu();

  // No in-flight marker is kept on this platform.
  static bool clearInflightMarker() { return true; }
  static void writeInflightMarker() {}

  // The speed-test store the start-up recovery opened, or none before that.
  std::shared_ptr<SpeedTestStore> speedTestStore() const;
  void attachSpeedTestStore(std::shared_ptr<SpeedTestStore> store);

  // ---- the device probe ----

  static constexpr std::chrono::milliseconds kProbeTimeout{20000};

  // The kept probe result, the run in flight, or a new run; with `refresh`
  // always a fresh run (shared with any run in flight). A failed run after a
  // good answer keeps the good answer and returns its own failure.
  QCoro::Task<GpuProbeResult> detectGpu(bool refresh = false);
  // One run of `program`. Never throws: every failure is a result that is
  // not ok.
  static QCoro::Task<GpuProbeResult> probeGpu(QString program);
  static GpuProbeResult parseProbeOutput(const QString& text, qint64 elapsedMs);
  static std::optional<ProbedDevice> bestCard(const GpuProbeResult& probe);
  // The discrete Vulkan card (type 1, vk ≥ 0, at least 3 GiB) with the most
  // memory; the first in probe order on a tie.
  static std::optional<ProbedDevice> pickGpu(const std::vector<ProbedDevice>& devices);
  // The first processor device's description, trimmed; "" when there is none.
  static QString cpuNameOf(const std::optional<GpuProbeResult>& probe);

  // 20 s, or VARNOLET_PROBE_TIMEOUT_MS when it parses as an integer.
  static std::chrono::milliseconds probeTimeout();
  // varnolet_probe in the folder of the running executable.
  static QString defaultProbeProgram();
  // The program this engine probes with.
  QString probeProgram() const;

 private:
  // Shared with the engine's coroutines, so a run that outlives the engine
  // writes into state nobody reads rather than into freed memory.
  std::shared_ptr<DesktopEngineState> state_;
};

// The app's engine, made on first read and kept for the registry's lifetime.
extern const services::Provider<std::shared_ptr<DesktopEngine>> desktopEngineProvider;

}  // namespace vn::whisper
