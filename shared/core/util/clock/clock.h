// The clock that timed rules read: the current time and one-shot timers.
#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

namespace vn::clock {

// A one-shot timer made by a Clock. Starting it again replaces the pending
// shot; stopping or destroying it means the callback never runs.
class ClockTimer {
 public:
  virtual ~ClockTimer() = default;
  virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch.
  virtual qint64 nowMs() const = 0;
  // Timers fire on the thread that created them, from its event loop.
  virtual std::unique_ptr<ClockTimer> createTimer() = 0;
};

// The wall clock with Qt timers.
std::shared_ptr<Clock> systemClock();

}  // namespace vn::clock
