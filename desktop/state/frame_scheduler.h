// Runs work once the frame being built has been drawn: the root view reports
// its frames here, and the boot recovery waits for the first one.
#pragma once

#include "shared/core/services/registry.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace vn::state {

// The root view reports drawn frames; without a view a callback runs on the
// next turn of the event loop.
class FrameScheduler : public QObject {
  Q_OBJECT
 public:
  void afterNextFrame(std::function<void()> callback);
  // Called by the root view after it painted.
  void frameDrawn();
  // True once a view reports its frames here.
  void setDrivenByView(bool driven) { drivenByView_ = driven; }

 private:
  std::vector<std::function<void()>> pending_;
  bool drivenByView_ = false;
};
extern const services::Provider<std::shared_ptr<FrameScheduler>> frameSchedulerProvider;

}  // namespace vn::state
