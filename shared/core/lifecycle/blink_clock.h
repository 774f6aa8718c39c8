// One shared tick for every blinking companion view, running only while the
// application is in the foreground and someone watches it.
#pragma once

#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <memory>

#include "shared/core/services/registry.h"
#include "shared/core/lifecycle/app_lifecycle.h"

namespace vn::lifecycle {

class BlinkClock final : public services::Notifier<int> {
 public:
  static constexpr std::chrono::milliseconds kPeriod{450};

  // Starts at once when the lifecycle state is unknown or resumed.
  explicit BlinkClock(std::shared_ptr<AppLifecycle> lifecycle);
  ~BlinkClock() override;

  int tick() const { return state(); }
  bool running() const { return timer_.isActive(); }
  bool paused() const { return paused_; }
  bool disposed() const { return disposed_; }

  // Window blurred or minimised: stop and stay stopped until resume().
  void pause();
  // Clears the paused flag and starts when in the foreground; ignored once disposed.
  void resume();
  void dispose();

 private:
  void start();
  void stop();
  bool inForeground() const;
  void onLifecycle(AppLifecycleState state);

  std::shared_ptr<AppLifecycle> lifecycle_;
  QMetaObject::Connection observer_;
  QTimer timer_;
  bool paused_ = false;
  bool disposed_ = false;
};

// Auto-disposed: the clock exists while something watches it.
extern const services::NotifierProvider<BlinkClock> blinkClockProvider;

}  // namespace vn::lifecycle
