// The blink clock's start/stop rules.
#include "shared/core/lifecycle/blink_clock.h"

namespace vn::lifecycle {

// Counts timer ticks in the notifier's state, and lets the timer run only while the application is
// in the foreground and pause() is not in force. Lifecycle changes and resume() start it again,
// each after checking the other condition. A missing lifecycle object, or one with no known state,
// counts as foreground.
BlinkClock::BlinkClock(std::shared_ptr<AppLifecycle> lifecycle) : Notifier<int>(0), lifecycle_(std::move(lifecycle)) {
  timer_.setInterval(kPeriod);
  connect(&timer_, &QTimer::timeout, this, [this] { setState(state() + 1); });
  if (lifecycle_)
    observer_ = connect(lifecycle_.get(), &AppLifecycle::stateChanged, this,
                        [this](AppLifecycleState s) { onLifecycle(s); });
  if (inForeground()) start();
}

BlinkClock::~BlinkClock() { dispose(); }

bool BlinkClock::inForeground() const {
  if (!lifecycle_) return true;
  const auto s = lifecycle_->current();
  return !s || *s == AppLifecycleState::resumed;
}

void BlinkClock::start() {
  if (!timer_.isActive()) timer_.start();
}

void BlinkClock::stop() { timer_.stop(); }

void BlinkClock::onLifecycle(AppLifecycleState s) {
  if (s != AppLifecycleState::resumed) {
    stop();
    return;
  }
  // Returning to the foreground must not undo an explicit pause().
  if (!paused_) start();
}

void BlinkClock::pause() {
  paused_ = true;
  stop();
}

void BlinkClock::resume() {
  if (disposed_) return;
  paused_ = false;
  if (inForeground()) start();
}

// The destructor calls this too, so the flag turns a second call into a no-op.
void BlinkClock::dispose() {
  if (disposed_) return;
  disposed_ = true;
  disconnect(observer_);
  stop();
}

const services::NotifierProvider<BlinkClock> blinkClockProvider{
    "blinkClockProvider",
    [](services::Ref& ref) { return std::make_shared<BlinkClock>(ref.read(appLifecycleProvider)); },
    services::Lifetime::autoDispose};

}  // namespace vn::lifecycle
