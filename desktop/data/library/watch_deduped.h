// watchDeduped: "recompute when something may have changed" as a stream that
// settles bursts of triggers, never overlaps computations and hands each
// distinct value on once. Triggers: signalTriggers and mergedTriggers.
#pragma once

#include "shared/core/services/async_value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::desktoplibrary {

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
class DedupedStream : public services::ValueStream<T> {
 public:
  using Compute = std::function<QCoro::Task<T>()>;
  using Equals = std::function<bool(const T&, const T&)>;

  DedupedStream(Compute compute, std::chrono::milliseconds settle, const Triggers& triggers, Equals equals)
      : state_(std::make_shared<State>()) {
    state_->owner = this;
    state_->compute = std::move(compute);
    state_->equals = std::move(equals);
    state_->timer.setSingleShot(true);
    state_->timer.setInterval(settle);
    std::weak_ptr<State> weak = state_;
    QObject::connect(&state_->timer, &QTimer::timeout, [weak] {
      if (auto s = weak.lock()) request(s);
    });
    if (triggers) {
      state_->hold = triggers([weak] {
        if (auto s = weak.lock(); s && !s->cancelled) s->timer.start();
      });
    }
    request(state_);
  }

  // Cancelling is dropping the stream: the settle timer and the trigger
  // subscription end, and a running computation hands on nothing.
  ~DedupedStream() override {
    state_->cancelled = true;
    state_->owner = nullptr;
    state_->timer.stop();
    state_->hold.reset();
  }

 private:
  struct State {
    DedupedStream* owner = nullptr;
    Compute compute;
    Equals equals;
    QTimer timer;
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

  static QCoro::Task<void> run(std::shared_ptr<State> s) {
    do {
      s->wanted = false;
      try {
        T value = co_await s->compute();
        const bool repeat = s->last && (s->equals ? s->equals(value, *s->last) : value == *s->last);
        if (!s->cancelled && !repeat) {
          s->last = value;
          s->owner->add(std::move(value));
        }
      } catch (...) {
        if (!s->cancelled) s->owner->addError(std::current_exception());
      }
    } while (s->wanted && !s->cancelled);
    s->running = false;
  }

  std::shared_ptr<State> state_;
};

// Computes at once and again `settle` after the last of a burst of
// triggers; at most one more run follows a running one. `equals` (default
// ==) drops a value equal to the last one handed on; a failure becomes a
// stream error and the stream stays open.
template <class T>
std::shared_ptr<services::ValueStream<T>> watchDeduped(std::function<QCoro::Task<T>()> compute,
                                                       std::chrono::milliseconds settle, const Triggers& triggers,
                                                       std::function<bool(const T&, const T&)> equals = {}) {
  return std::make_shared<DedupedStream<T>>(std::move(compute), settle, triggers, std::move(equals));
}

}  // namespace vn::desktoplibrary
