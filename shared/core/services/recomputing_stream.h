// RecomputingStream: "compute again when something may have changed" as a
// stream. It computes at once, and again `settle` after the last of a burst of
// triggers; computations never overlap, and however many requests arrive
// during one, exactly one more follows it. A failure is a stream error and the
// stream stays open. Optionally a value equal to the last one handed on is
// dropped, and a refresh is scheduled after every run (the insights figures
// move on at local midnight). Timers run on a clock::Clock, so tests drive
// them by hand. Dropping the stream cancels it: nothing is handed on after.
#pragma once

#include "shared/core/services/async_value.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::services {

// Held while a trigger subscription lasts; dropping it ends the subscription.
using TriggerHold = std::shared_ptr<void>;
// Subscribes `onEvent` to a source of "something may have changed" events.
using Triggers = std::function<TriggerHold(std::function<void()> onEvent)>;

// Every emission of `signal` of `sender` is one trigger event.
template <class Sender, class Signal>
Triggers signalTriggers(Sender* sender, Signal signal) {
  QPointer<Sender> guarded(sender);
  return [guarded, signal](std::function<void()> onEvent) -> TriggerHold {
    if (!guarded) return {};
    auto connection = std::make_shared<QMetaObject::Connection>(QObject::connect(guarded.data(), signal, onEvent));
    return TriggerHold(nullptr, [connection](void*) { QObject::disconnect(*connection); });
  };
}

// One trigger event for every event of any of `sources`.
inline Triggers mergedTriggers(std::vector<Triggers> sources) {
  return [sources](std::function<void()> onEvent) -> TriggerHold {
    auto holds = std::make_shared<std::vector<TriggerHold>>();
    for (const Triggers& source : sources) {
      if (source) holds->push_back(source(onEvent));
    }
    return holds;
  };
}

template <class T>
struct RecomputeOptions {
  std::chrono::milliseconds settle{250};
  Triggers triggers;
  // Drops a value equal to the last one handed on; none hands on every value.
  std::function<bool(const T&, const T&)> equals;
  // After every run: the delay to one more run; none schedules nothing.
  std::function<std::chrono::milliseconds()> refreshAfter;
  std::shared_ptr<clock::Clock> clock = clock::systemClock();
};

template <class T>
class RecomputingStream : public ValueStream<T> {
 public:
  using Compute = std::function<QCoro::Task<T>()>;

  RecomputingStream(Compute compute, RecomputeOptions<T> options) : state_(std::make_shared<State>()) {
    state_->owner = this;
    state_->compute = std::move(compute);
    state_->equals = std::move(options.equals);
    state_->refreshAfter = std::move(options.refreshAfter);
    state_->settle = options.settle;
    state_->settleTimer = options.clock->createTimer();
    state_->refreshTimer = options.clock->createTimer();
    std::weak_ptr<State> weak = state_;
    if (options.triggers) {
      state_->hold = options.triggers([weak] {
        if (auto s = weak.lock(); s && !s->cancelled) s->settleTimer->start(s->settle, [weak] {
          if (auto again = weak.lock()) request(again);
        });
      });
    }
    request(state_);
  }

  ~RecomputingStream() override {
    state_->cancelled = true;
    state_->owner = nullptr;
    state_->settleTimer->stop();
    state_->refreshTimer->stop();
    state_->hold.reset();
  }

 private:
  struct State {
    RecomputingStream* owner = nullptr;
    Compute compute;
    std::function<bool(const T&, const T&)> equals;
    std::function<std::chrono::milliseconds()> refreshAfter;
    std::chrono::milliseconds settle{0};
    std::unique_ptr<clock::ClockTimer> settleTimer;
    std::unique_ptr<clock::ClockTimer> refreshTimer;
    TriggerHold hold;
    bool cancelled = false;
    bool running = false;
    bool wanted = false;
    std::optional<T> last;
  };

  static void request(const std::shared_ptr<State>& s) {
    if (s->cancelled) return;
    if (s->running) {
      s->wanted = true;
      return;
    }
    s->running = true;
    run(s);
  }

  static void scheduleRefresh(const std::shared_ptr<State>& s) {
    if (!s->refreshAfter || s->cancelled) return;
    std::weak_ptr<State> weak = s;
    s->refreshTimer->start(s->refreshAfter(), [weak] {
      auto again = weak.lock();
      if (!again) return;
      again->settleTimer->stop();
      request(again);
    });
  }

  static QCoro::Task<void> run(std::shared_ptr<State> s) {
    do {
      s->wanted = false;
      try {
        QCoro::Task<T> computing = s->compute();
        T value = co_await std::move(computing);
        const bool repeat = s->equals && s->last && s->equals(value, *s->last);
        if (!s->cancelled && !repeat) {
          if (s->equals) s->last = value;
          s->owner->add(std::move(value));
        }
      } catch (...) {
        if (!s->cancelled) s->owner->addError(std::current_exception());
      }
    } while (s->wanted && !s->cancelled);
    s->running = false;
    scheduleRefresh(s);
  }

  std::shared_ptr<State> state_;
};

template <class T>
std::shared_ptr<ValueStream<T>> watchRecomputed(std::function<QCoro::Task<T>()> compute, RecomputeOptions<T> options) {
  return std::make_shared<RecomputingStream<T>>(std::move(compute), std::move(options));
}

}  // namespace vn::services
