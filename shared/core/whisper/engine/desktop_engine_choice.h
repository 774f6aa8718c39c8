// The engine decision of one application run: model, processor or card, and
// how many pieces run at once, with the reason it was made.
#pragma once

#include "shared/core/prefs/engine_models/engine_model.h"

#include <QString>
#include <QtGlobal>

namespace vn::whisper {

struct DesktopEngineChoice {
  EngineModel model = EngineModel::large;
  bool gpu = false;
  QString device;       // display name of the card or processor; may be empty
  int vk = -1;          // Vulkan device index of the card; -1 on the processor
  int gpuOrdinal = -1;  // the card's position among the probe's graphics devices; -1 on the processor
  int pieces = 1;
  int threads = 0;       // 0: the engine's default
  qint64 stateBytes = 0; // card memory one lane state needs, as the speed test measured; 0 when not measured
  bool dtw = false;      // DTW token timestamps: exactly for turbo
  QString reason;

  bool operator==(const DesktopEngineChoice&) const = default;

  // "DesktopEngineChoice(<model>, gpu<ord> <device>, vk=<vk>|cpu, pieces=<n>[, threads=<n>], dtw=<b>: <reason>)".
  QString toString() const;
};

}  // namespace vn::whisper
