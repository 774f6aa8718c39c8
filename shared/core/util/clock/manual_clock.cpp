// The hand-driven clock: a sorted set of pending shots shared with its timers.
#include "shared/core/util/clock/manual_clock.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace vn::clock {

struct ManualClock::State {
  qint64 now = 0;
  quint64 nextSeq = 0;
  // (due, start order) -> callback of the timer that holds that key.
  std::map<std::pair<qint64, quint64>, std::function<void()>> pending;
};

namespace {

class ManualTimer final : public ClockTimer {
 public:
  explicit ManualTimer(std::shared_ptr<ManualClock::State> state) : state_(std::move(state)) {}
  ~ManualTimer() override { stop(); }

  void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    stop();
    key_ = {state_->now + std::max<qint64>(delay.count(), 0), state_->nextSeq++};
    // The entry forgets its key before the callback runs, so the timer knows
    // it has fired even when the callback restarts it.
    auto key = *key_;
    std::optional<std::pair<qint64, quint64>>* slot = &key_;
    state_->pending[key] = [slot, key, fire = std::move(fire)] {
      if (*slot == key) slot->reset();
      fire();
    };
  }
  void stop() override {
    if (key_) state_->pending.erase(*key_);
    key_.reset();
  }
  bool isActive() const override { return key_.has_value(); }

 private:
  std::shared_ptr<ManualClock::State> state_;
  std::optional<std::pair<qint64, quint64>> key_;
};

}  // namespace

ManualClock::ManualClock(qint64 startMs) : state_(std::make_shared<State>()) { state_->now = startMs; }
ManualClock::~ManualClock() = default;

qint64 ManualClock::nowMs() const { return state_->now; }

std::unique_ptr<ClockTimer> ManualClock::createTimer() { return std::make_unique<ManualTimer>(state_); }

void ManualClock::advance(std::chrono::milliseconds by) { advanceTo(state_->now + by.count()); }

void ManualClock::advanceTo(qint64 targetMs) {
  while (!state_->pending.empty() && state_->pending.begin()->first.first <= targetMs) {
    auto entry = state_->pending.extract(state_->pending.begin());
    state_->now = std::max(state_->now, entry.key().first);
    entry.mapped()();
  }
  state_->now = std::max(state_->now, targetMs);
}

void ManualClock::sleep(std::chrono::milliseconds by) { state_->now += std::max<qint64>(by.count(), 0); }

void ManualClock::set(qint64 nowMs) { state_->now = nowMs; }

int ManualClock::activeTimers() const { return static_cast<int>(state_->pending.size()); }

}  // namespace vn::clock
