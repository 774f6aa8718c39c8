// The frame scheduler.
#include "desktop/state/frame_scheduler.h"

#include <QTimer>

namespace vn::state {

// Queues callbacks until a frame is reported, or until the next event loop turn when no view
// drives it.
void FrameScheduler::afterNextFrame(std::function<void()> callback) {
  pending_.push_back(std::move(callback));
  if (!drivenByView_) QTimer::singleShot(0, this, &FrameScheduler::frameDrawn);
}

void FrameScheduler::frameDrawn() {
  // Taken out first, so a callback that queues another does not alter the list being walked.
  auto callbacks = std::move(pending_);
  pending_.clear();
  for (auto& callback : callbacks) callback();
}

const services::Provider<std::shared_ptr<FrameScheduler>> frameSchedulerProvider{
    "frameSchedulerProvider", [](services::Ref&) { return std::make_shared<FrameScheduler>(); }};

}  // namespace vn::state
