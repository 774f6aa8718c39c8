// How far down the window the add flyout's card reaches in the top-right
// corner (window coordinates; 0 while no card shows), so the badge card that
// shares the corner stands below it instead of under it.
#pragma once

#include "shared/core/services/registry.h"

namespace vn::state {

class CornerFlyoutNotifier final : public services::Notifier<int> {
 public:
  CornerFlyoutNotifier() : Notifier(0) {}
  void reach(int bottom) { setState(bottom); }
};

extern const services::NotifierProvider<CornerFlyoutNotifier> cornerFlyoutProvider;

}  // namespace vn::state
