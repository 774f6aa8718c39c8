// The timer-driven frame ticker.
#include "desktop/features/reading/state/frame_ticker.h"

#include <algorithm>

namespace vn::reader {

// Each ticker pairs a timer, which paces the callbacks, with an elapsed clock, which supplies
// their time. The source and its tickers share the mute flag and the ticker list through shared
// pointers, so either side may be destroyed first. Starting, stopping and muting all end in
// follow(), the one place that switches the timer. Nothing here locks, so a source and its tickers
// belong on one thread.
class TimerTickerSource::Ticker final : public FrameTicker {
 public:
  Ticker(TickCallback onTick, std::shared_ptr<bool> muted, std::shared_ptr<std::vector<Ticker*>> all)
      : onTick_(std::move(onTick)), muted_(std::move(muted)), all_(std::move(all)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kFrameInterval);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (onTick_) onTick_(std::chrono::microseconds(clock_.nsecsElapsed() / 1000));
    });
    all_->push_back(this);
  }
  // The list holds raw pointers, so a ticker must leave it before it dies, or setMuted() would
  // call a dead object.
  ~Ticker() override { all_->erase(std::remove(all_->begin(), all_->end(), this), all_->end()); }

  void start() override {
    ticking_ = true;
    clock_.start();
    follow();
  }
  void stop() override {
    ticking_ = false;
    follow();
  }
  bool isTicking() const override { return ticking_; }
  // Runs the timer exactly while ticking and not muted.
  void follow() {
    if (ticking_ && !*muted_) {
      // Starting an active QTimer would begin its interval again and delay the next tick.
      if (!timer_.isActive()) timer_.start();
    } else {
      timer_.stop();
    }
  }

 private:
  TickCallback onTick_;
  std::shared_ptr<bool> muted_;
  std::shared_ptr<std::vector<Ticker*>> all_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool ticking_ = false;
};

TimerTickerSource::TimerTickerSource()
    : muted_(std::make_shared<bool>(false)), tickers_(std::make_shared<std::vector<Ticker*>>()) {}

TimerTickerSource::~TimerTickerSource() = default;

std::unique_ptr<FrameTicker> TimerTickerSource::createTicker(TickCallback onTick) {
  return std::make_unique<Ticker>(std::move(onTick), muted_, tickers_);
}

void TimerTickerSource::setMuted(bool muted) {
  *muted_ = muted;
  for (Ticker* t : *tickers_) t->follow();
}

}  // namespace vn::reader
