// The pick rule over measured setups, shared by the store's crash recovery
// and the speed-test runner.
#pragma once

#include "shared/core/whisper/engine/speed_test_records.h"

#include <optional>
#include <vector>

namespace vn::whisper {

struct SpeedRules {
  // Of the setups within 0.95 of the fastest: fewer pieces, then a card
  // before the processor, then less state memory in all, then faster, then
  // the smaller card ordinal. None for no setups.
  static std::optional<SpeedSetup> pickSetup(const std::vector<SpeedSetup>& setups);
  // With `floor`, turbo only when some turbo setup reaches 4.0; otherwise the
  // setups that are not turbo.
  static std::optional<SpeedSetup> pickResult(const std::vector<SpeedSetup>& setups, bool floor);

  static constexpr double kWithinFastest = 0.95;
  static constexpr double kTurboFloor = 4.0;
};

}  // namespace vn::whisper
