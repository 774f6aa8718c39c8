// What one DesktopEngine keeps, shared by its choice rules and its device
// probe client. Private to the engine's sources.
#pragma once

#include "shared/core/util/async/shared_task.h"
#include "shared/core/whisper/engine/desktop_engine_choice.h"
#include "shared/core/whisper/engine/desktop_engine_prefs.h"
#include "shared/core/whisper/engine/gpu_probe_result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <set>

namespace vn::whisper {

class SpeedTestStore;

struct DesktopEngineState {
  QString probeProgram;
  DesktopEnginePrefs prefs;
  std::optional<DesktopEngineChoice> choice;
  std::set<QString> unhealthy;
  std::shared_ptr<SpeedTestStore> speedTestStore;
  std::optional<GpuProbeResult> lastProbe;
  std::optional<async::SharedTask<GpuProbeResult>> probing;
};

// DesktopEngine::detectGpu on `state`.
QCoro::Task<GpuProbeResult> detectGpuIn(std::shared_ptr<DesktopEngineState> state, bool refresh);

}  // namespace vn::whisper
