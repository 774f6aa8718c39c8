// Awake-time waits over the injectable clock.
#include "shared/core/whisper/crew/awake_wait.h"

#include "shared/core/util/async/promise.h"

#include <QObject>

#include <algorithm>
#include <functional>

namespace vn::whisper {

using std::chrono::milliseconds;

// Both waits look at gates that are already open first, then let a gate's done signal race a timer
// for one promise. waitActive ticks and adds up the gaps between ticks, while waitWall arms a
// single timer for the whole limit. The tick for a limit of 2 s is 100 ms; for 60 s it is capped
// at 300 ms.
milliseconds pollFor(milliseconds limit) {
  return std::clamp(limit / 20, milliseconds{5}, milliseconds{300});
}

namespace {

struct Run {
  async::Promise<WaitEnd> end;
  milliseconds limit{0};
  milliseconds tick{0};
  milliseconds awake{0};
  qint64 lastMs = 0;
  std::shared_ptr<clock::Clock> clock;
  std::unique_ptr<clock::ClockTimer> timer;
  std::function<void()> onTick;
  QObject connections;  // ends the gates' connections with the wait
};

}  // namespace

QCoro::Task<AwakeWait> waitActive(std::shared_ptr<clock::Clock> clock, std::shared_ptr<async::AsyncGate> watched,
                                  milliseconds limit, std::shared_ptr<async::AsyncGate> cancelled) {
  if (limit <= milliseconds{0}) co_return AwakeWait{WaitEnd::limit, milliseconds{0}};
  if (watched->isOpen()) co_return AwakeWait{WaitEnd::done, milliseconds{0}};
  if (cancelled && cancelled->isOpen()) co_return AwakeWait{WaitEnd::cancelled, milliseconds{0}};

  auto run = std::make_shared<Run>();
  run->limit = limit;
  run->tick = pollFor(limit);
  run->clock = clock;
  run->lastMs = clock->nowMs();
  run->timer = clock->createTimer();
  // The callbacks take a raw pointer because Run owns them: a shared one stored in onTick would
  // keep Run alive in a cycle. The coroutine's run outlives them.
  Run* r = run.get();
  r->onTick = [r] {
    const qint64 now = r->clock->nowMs();
    const milliseconds gap{now - r->lastMs};
    r->lastMs = now;
    // With a 100 ms tick a gap of 400 ms counts and 401 ms does not; a clock set back gives a
    // negative gap, which is left out too. lastMs has already moved on, so a skipped gap does not
    // spoil the next one.
    if (gap > milliseconds{0} && gap <= 4 * r->tick) r->awake += gap;
    if (r->awake >= r->limit) {
      r->end.complete(WaitEnd::limit);
      return;
    }
    r->timer->start(r->tick, r->onTick);
  };
  QObject::connect(watched.get(), &async::AsyncGate::done, &r->connections, [r] { r->end.complete(WaitEnd::done); });
  if (cancelled) {
    QObject::connect(cancelled.get(), &async::AsyncGate::done, &r->connections,
                     [r] { r->end.complete(WaitEnd::cancelled); });
  }
  r->timer->start(r->tick, r->onTick);
  const WaitEnd end = co_await run->end.wait();
  run->timer->stop();
  // The last gap may overshoot: 1950 ms plus 110 ms against a limit of 2000 ms is reported as
  // 2000.
  co_return AwakeWait{end, std::min(run->awake, limit)};
}

QCoro::Task<bool> waitWall(std::shared_ptr<clock::Clock> clock, std::shared_ptr<async::AsyncGate> gate,
                           milliseconds limit) {
  if (gate->isOpen()) co_return true;
  async::Promise<bool> end;
  QObject connections;
  QObject::connect(gate.get(), &async::AsyncGate::done, &connections, [end] { end.complete(true); });
  const auto timer = clock->createTimer();
  timer->start(limit, [end] { end.complete(false); });
  const bool opened = co_await end.wait();
  timer->stop();
  co_return opened;
}

}  // namespace vn::whisper
