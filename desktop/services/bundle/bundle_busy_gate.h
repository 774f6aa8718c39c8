// One bundle operation at a time: opening a .varnolet file, saving one and
// start-up recovery share this gate; a second is turned away at once.
#pragma once

#include "shared/core/services/registry.h"

#include <memory>
#include <optional>

namespace vn::bundle {

// A plain flag: every holder runs on the main thread, so testing and setting
// it never interleave.
class BundleBusyGate {
 public:
  // True and busy when it was free; false when it was busy.
  bool tryEnter() {
    if (busy_) return false;
    busy_ = true;
    return true;
  }
  void release() { busy_ = false; }
  bool busy() const { return busy_; }

 private:
  bool busy_ = false;
};

// Releases a gate it entered when it goes out of scope.
class BundleGateHold {
 public:
  BundleGateHold() = default;
  explicit BundleGateHold(std::shared_ptr<BundleBusyGate> gate) : gate_(std::move(gate)) {}
  BundleGateHold(BundleGateHold&& other) noexcept : gate_(std::move(other.gate_)) {}
  BundleGateHold& operator=(BundleGateHold&&) = delete;
  BundleGateHold(const BundleGateHold&) = delete;
  ~BundleGateHold() {
    if (gate_) gate_->release();
  }
  // The hold when the gate was free, none otherwise.
  static std::optional<BundleGateHold> enter(const std::shared_ptr<BundleBusyGate>& gate) {
    if (!gate->tryEnter()) return std::nullopt;
    return std::optional<BundleGateHold>(std::in_place, gate);
  }

 private:
  std::shared_ptr<BundleBusyGate> gate_;
};

// The application's one gate.
extern const services::Provider<std::shared_ptr<BundleBusyGate>> bundleBusyGateProvider;

}  // namespace vn::bundle
