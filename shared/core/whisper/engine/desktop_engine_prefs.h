// The engine preferences: the chosen model (none for the automatic choice)
// and whether the settings allow the graphics card.
#pragma once

#include "shared/core/prefs/engine_models/engine_model.h"

#include <optional>

namespace vn::whisper {

struct DesktopEnginePrefs {
  std::optional<EngineModel> model;
  bool gpuAllowed = true;

  bool operator==(const DesktopEnginePrefs&) const = default;
};

}  // namespace vn::whisper
