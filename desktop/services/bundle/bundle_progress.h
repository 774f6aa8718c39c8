// How far the opening or saving of a .varnolet file has come, and whether it
// may still be cancelled: what the work publishes and its dialog follows.
#pragma once

#include "shared/core/services/registry.h"

#include <optional>

namespace vn::bundle {

// Absent until the work knows how far it is, then 0..1.
class BundleProgress final : public services::Notifier<std::optional<double>> {
 public:
  BundleProgress() : Notifier(std::nullopt) {}
  void set(std::optional<double> fraction) { setState(fraction); }
};

// Whether Cancel may be offered.
class BundleCancellable final : public services::Notifier<bool> {
 public:
  explicit BundleCancellable(bool initial) : Notifier(initial) {}
  void set(bool value) { setState(value); }
};

}  // namespace vn::bundle
