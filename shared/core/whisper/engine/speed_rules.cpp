// Picking the setup a speed test keeps.
#include "shared/core/whisper/engine/speed_rules.h"

#include <algorithm>
#include <tuple>

namespace vn::whisper {

std::optional<SpeedSetup> SpeedRules::pickSetup(const std::vector<SpeedSetup>& setups) {
  if (setups.empty()) return std::nullopt;
  double fastest = setups.front().speed;
  for (const SpeedSetup& s : setups) fastest = std::max(fastest, s.speed);
  std::vector<SpeedSetup> kept;
  for (const SpeedSetup& s : setups) {
    if (s.speed >= kWithinFastest * fastest) kept.push_back(s);
  }
  auto rank = [](const SpeedSetup& s) {
    return std::make_tuple(s.pieces, s.device.onProcessor ? 1 : 0, s.pieces * s.stateBytes, -s.speed,
                           s.device.gpuOrdinal);
  };
  std::stable_sort(kept.begin(), kept.end(), [&](const SpeedSetup& a, const SpeedSetup& b) { return rank(a) < rank(b); });
  return kept.front();
}

std::optional<SpeedSetup> SpeedRules::pickResult(const std::vector<SpeedSetup>& setups, bool floor) {
  if (!floor) return pickSetup(setups);
  std::vector<SpeedSetup> fastTurbo;
  std::vector<SpeedSetup> others;
  for (const SpeedSetup& s : setups) {
    if (s.model != EngineModel::turbo) {
      others.push_back(s);
    } else if (s.speed >= kTurboFloor) {
      fastTurbo.push_back(s);
    }
  }
  return pickSetup(fastTurbo.empty() ? others : fastTurbo);
}

}  // namespace vn::whisper
