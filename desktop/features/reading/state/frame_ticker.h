// Frame tickers: a callback once per displayed frame with the time since the
// ticker started. A page owns one source and mutes it while it is hidden.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace vn::reader {

using TickCallback = std::function<void(std::chrono::microseconds sinceStart)>;

class FrameTicker {
 public:
  virtual ~FrameTicker() = default;
  // Restarts the time at zero.
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isTicking() const = 0;
};

class TickerSource {
 public:
  virtual ~TickerSource() = default;
  virtual std::unique_ptr<FrameTicker> createTicker(TickCallback onTick) = 0;
};

// Ticks from a precise timer at the display's usual frame interval; while
// muted a ticking ticker keeps its time but delivers no ticks.
class TimerTickerSource final : public TickerSource {
 public:
  static constexpr std::chrono::milliseconds kFrameInterval{16};

  TimerTickerSource();
  ~TimerTickerSource() override;
  std::unique_ptr<FrameTicker> createTicker(TickCallback onTick) override;
  void setMuted(bool muted);
  bool muted() const { return *muted_; }

 private:
  class Ticker;
  std::shared_ptr<bool> muted_;
  std::shared_ptr<std::vector<Ticker*>> tickers_;
};

}  // namespace vn::reader
