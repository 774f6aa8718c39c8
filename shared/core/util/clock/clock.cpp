// The wall clock over QDateTime and precise single-shot QTimers.
#include "shared/core/util/clock/clock.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>

namespace vn::clock {
namespace {

// Each shot is its own QTimer, released with deleteLater, so a callback may
// restart, stop or destroy the ClockTimer that is calling it.
class QtClockTimer final : public ClockTimer {
 public:
  ~QtClockTimer() override { stop(); }

  void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    stop();
    timer_ = new QTimer;
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, timer_, [fire = std::move(fire)] { fire(); });
    timer_->start(std::max<std::chrono::milliseconds>(delay, std::chrono::milliseconds{0}));
  }
  void stop() override {
    if (!timer_) return;
    timer_->stop();
    timer_->deleteLater();
    timer_ = nullptr;
  }
  bool isActive() const override { return timer_ && timer_->isActive(); }

 private:
  QTimer* timer_ = nullptr;
};

class SystemClock final : public Clock {
 public:
  qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
  std::unique_ptr<ClockTimer> createTimer() override { return std::make_unique<QtClockTimer>(); }
};

}  // namespace

std::shared_ptr<Clock> systemClock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace vn::clock
