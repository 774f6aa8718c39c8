// The read-along visibility counter.
#include "desktop/state/read_along_visible.h"

#include <algorithm>

namespace vn::state {

// Counts the open readers and publishes whether at least one is open. The count stays between 0
// and kMaxOpen, so a surplus detach leaves it at zero.
void ReadAlongVisible::attach() {
  open_ = std::min(open_ + 1, kMaxOpen);
  setState(true);
}

void ReadAlongVisible::detach() {
  if (!mounted_) return;
  open_ = std::clamp(open_ - 1, 0, kMaxOpen);
  setState(open_ > 0);
}

const services::NotifierProvider<ReadAlongVisible> readAlongVisibleProvider{
    "readAlongVisibleProvider", [](services::Ref& ref) {
      auto visible = std::make_shared<ReadAlongVisible>();
      // The weak pointer keeps this callback from holding the counter alive.
      ref.onDispose([weak = std::weak_ptr<ReadAlongVisible>(visible)] {
        if (auto held = weak.lock()) held->dispose();
      });
      return visible;
    }};

}  // namespace vn::state
