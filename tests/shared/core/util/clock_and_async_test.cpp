// The hand-driven clock's firing order, and the coroutine helpers: a time
// limit on a task, a task that many await, one running task per key, and
// work on the thread pool.
#include "shared/core/util/async/promise.h"
#include "shared/core/util/async/shared_task.h"
#include "shared/core/util/async/shared_task_map.h"
#include "shared/core/util/async/with_timeout.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/core/util/clock/clock_delay.h"
#include "shared/core/util/clock/manual_clock.h"

#include <QCoro/QCoroTimer>
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

#include <QThread>

#include <stdexcept>
#include <vector>

namespace vn {
namespace {

using async::Promise;
using async::SharedTask;
using async::SharedTaskMap;
using async::onWorker;
using async::withTimeout;
using clock::ManualClock;

using namespace std::chrono_literals;

// Timers on a clock moved by hand are checked for order and time, then the coroutine helpers run
// on the real event loop through await(). Here the clock starts at 1000 and the callbacks record
// its time as they fire, so the list shows when each timer was due and not where the advance ends.
TEST(ManualClockTest, FiresDueTimersInOrderIncludingOnesStartedOnTheWay) {
  ManualClock clock(1000);
  std::vector<std::pair<qint64, QString>> fired;
  auto a = clock.createTimer();
  auto b = clock.createTimer();
  auto c = clock.createTimer();
  auto repeat = clock.createTimer();
  int repeats = 0;
  std::function<void()> again = [&] {
    fired.emplace_back(clock.nowMs(), "repeat");
    // The restart counts from the time of this firing: 1050 leads to 1150 and then 1250, all
    // inside one advance to 1260. The third firing does not start it again.
    if (++repeats < 3) repeat->start(100ms, again);
  };
  a->start(300ms, [&] { fired.emplace_back(clock.nowMs(), "a"); });
  b->start(100ms, [&] { fired.emplace_back(clock.nowMs(), "b"); });
  c->start(100ms, [&] { fired.emplace_back(clock.nowMs(), "c"); });
  repeat->start(50ms, again);
  // Starting a running timer again drops its earlier shot, so b never fires at 1100 and four
  // timers are active, not five.
  b->start(200ms, [&] { fired.emplace_back(clock.nowMs(), "b2"); });  // replaces its shot
  EXPECT_EQ(clock.activeTimers(), 4);

  clock.advance(260ms);
  EXPECT_EQ(fired, (std::vector<std::pair<qint64, QString>>{
                       {1050, "repeat"}, {1100, "c"}, {1150, "repeat"}, {1200, "b2"},
                       {1250, "repeat"}}));
  EXPECT_EQ(clock.nowMs(), 1260);
  EXPECT_FALSE(repeat->isActive());
  EXPECT_TRUE(a->isActive());
  a.reset();  // destroying a timer cancels it
  // The clock passes 1300, when a was due, and nothing more is recorded.
  clock.advance(1s);
  EXPECT_EQ(fired.size(), 5u);
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(ManualClockTest, ASleepFiresNothingUntilTheNextAdvanceThenTheDueTimersLate) {
  ManualClock clock(0);
  std::vector<qint64> fired;
  auto timer = clock.createTimer();
  timer->start(100ms, [&] { fired.push_back(clock.nowMs()); });
  // The sleep moves the time without running callbacks, so the timer due at 100 is overdue by the
  // next advance and sees 600000 when it fires.
  clock.sleep(10min);
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(clock.nowMs(), 600000);
  clock.advance(1ms);
  EXPECT_EQ(fired, (std::vector<qint64>{600000}));
  EXPECT_EQ(clock.nowMs(), 600001);
}

// The promise is taken by value, so the coroutine holds its own handle across the wait. co_await
// binds tighter than the product: the answer 21 arrives first and is then doubled to 42.
QCoro::Task<int> waitFor(Promise<int> promise) { co_return co_await promise.wait() * 2; }

TEST(PromiseTest, CompletesOnceAndWakesItsWaitersFromTheEventLoop) {
  const Promise<int> promise;
  auto waiter = waitFor(promise);
  EXPECT_FALSE(promise.isCompleted());
  EXPECT_TRUE(promise.complete(21));
  EXPECT_TRUE(promise.isCompleted());
  EXPECT_FALSE(promise.gate()->isOpen()) << "waiters resume later, not inside complete()";
  // The second completion is refused and the first value stays.
  EXPECT_FALSE(promise.complete(5));
  EXPECT_EQ(promise.value(), 21);
  EXPECT_EQ(vn::test::await(std::move(waiter)), 42);
  EXPECT_EQ(vn::test::await(waitFor(promise)), 42) << "a late waiter gets the value at once";
  // A copy is another handle to the same state, which is what equality compares.
  const Promise<int> copy = promise;
  EXPECT_TRUE(copy == promise);
}

QCoro::Task<std::optional<int>> after(std::chrono::milliseconds delay, int value) {
  co_await QCoro::sleepFor(delay);
  co_return value;
}

// It waits first, so the exception is thrown after the caller already holds the task.
QCoro::Task<std::optional<int>> failing() {
  co_await QCoro::sleepFor(1ms);
  throw std::runtime_error("no answer");
}

TEST(ClockDelayTest, AChainOfWaitsRunsWithinOneAdvance) {
  auto clock = std::make_shared<clock::ManualClock>(1000);
  std::vector<qint64> woke;
  // Clock and list are parameters, not captures: the closure is a temporary that is gone after
  // this statement, while the coroutine's frame keeps its parameters. The list is held by
  // reference and has to outlive the chain.
  auto chain = [](std::shared_ptr<clock::ManualClock> c, std::vector<qint64>& out) -> QCoro::Task<void> {
    for (int i = 0; i < 3; ++i) {
      co_await clock::sleepFor(c, 250ms);
      out.push_back(c->nowMs());
    }
  }(clock, woke);
  clock->advance(249ms);
  EXPECT_TRUE(woke.empty());
  // The clock goes from 1249 to 1849. Each wake at 1250 and 1500 starts the next wait from that
  // moment, so the later timers come due within the same advance.
  clock->advance(600ms);
  EXPECT_EQ(woke, (std::vector<qint64>{1250, 1500, 1750}));
  EXPECT_EQ(clock->activeTimers(), 0);
}

TEST(ClockDelayTest, WaitsOnTheWallClockToo) {
  const auto started = std::chrono::steady_clock::now();
  test::await(clock::sleepFor(clock::systemClock(), 20ms));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 20ms);
}

TEST(WithTimeoutTest, AnswersInTimeOrGivesNone) {
  EXPECT_EQ(vn::test::await(withTimeout(after(10ms, 7), 500ms)), 7);
  EXPECT_EQ(vn::test::await(withTimeout(after(500ms, 7), 30ms)), std::nullopt);
  // An exception gives the same empty answer as a timeout, so the caller cannot tell the two
  // apart.
  EXPECT_EQ(vn::test::await(withTimeout(failing(), 500ms)), std::nullopt);
}

QCoro::Task<int> counted(int* runs) {
  // Counting comes before the first wait, so a run is counted when its body starts, even if nobody
  // has its answer yet. The 20 ms pause keeps it running while others join.
  ++*runs;
  co_await QCoro::sleepFor(20ms);
  co_return 42;
}

QCoro::Task<int> thrower() {
  co_await QCoro::sleepFor(1ms);
  throw std::logic_error("broken");
}

TEST(SharedTaskTest, EveryWaiterGetsTheOneRunsAnswerOrItsError) {
  int runs = 0;
  SharedTask<int> shared(counted(&runs));
  // The copy shares the one run, so a wait through either handle does not start the task again.
  SharedTask<int> same = shared;
  auto first = shared.wait();
  auto second = same.wait();
  EXPECT_EQ(vn::test::await(std::move(first)), 42);
  EXPECT_EQ(vn::test::await(std::move(second)), 42);
  EXPECT_EQ(vn::test::await(shared.wait()), 42);  // after it ended, at once
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(shared == same);

  SharedTask<int> broken(thrower());
  auto firstWaiter = broken.wait();
  // The stored error is thrown for each waiter, whether it began waiting first or second.
  EXPECT_THROW(vn::test::await(broken.wait()), std::logic_error);
  EXPECT_THROW(vn::test::await(std::move(firstWaiter)), std::logic_error);
  EXPECT_FALSE(broken == shared);
}

// It finishes without waiting, and the text is long so that a waiter that moved the result out
// would leave the next one without it.
QCoro::Task<QString> text() { co_return QStringLiteral("a text long enough to live on the heap"); }

TEST(SharedTaskTest, EveryWaiterGetsAWholeCopy) {
  SharedTask<QString> shared(text());
  EXPECT_EQ(vn::test::await(shared.wait()), "a text long enough to live on the heap");
  EXPECT_EQ(vn::test::await(shared.wait()), "a text long enough to live on the heap") << "not moved out by the first";
}

TEST(SharedTaskMapTest, OneRunPerKeyWhileItRunsAndAFreshRunAfterward) {
  SharedTaskMap<QString, int> map;
  int runs = 0;
  const std::function<QCoro::Task<int>()> start = [&runs] { return counted(&runs); };
  auto first = map.run("a", start);
  // The key is still running, so this call joins the first run and does not call start; with b
  // that makes two runs. Once a has ended, a later call for it starts a third.
  auto second = map.run("a", start);
  auto other = map.run("b", start);
  EXPECT_TRUE(map.isRunning("a"));
  EXPECT_EQ(vn::test::await(std::move(first)), 42);
  EXPECT_EQ(vn::test::await(std::move(second)), 42);
  EXPECT_EQ(vn::test::await(std::move(other)), 42);
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(map.isRunning("a"));
  EXPECT_EQ(vn::test::await(map.run("a", start)), 42);
  EXPECT_EQ(runs, 3);

  // A failure reaches every waiter and frees the key.
  const std::function<QCoro::Task<int>()> failing = [] { return thrower(); };
  auto broken = map.run("a", failing);
  // This joins the failing run and gets its error, although the function passed here would have
  // succeeded.
  auto sharing = map.run("a", start);
  EXPECT_THROW(vn::test::await(std::move(broken)), std::logic_error);
  EXPECT_THROW(vn::test::await(std::move(sharing)), std::logic_error);
  EXPECT_FALSE(map.isRunning("a"));
  EXPECT_EQ(vn::test::await(map.run("a", start)), 42);

  // A task that ends before it first waits leaves no entry behind.
  const std::function<QCoro::Task<int>()> instant = []() -> QCoro::Task<int> { co_return 7; };
  EXPECT_EQ(vn::test::await(map.run("c", instant)), 7);
  EXPECT_FALSE(map.isRunning("c"));
}

TEST(OnWorkerTest, RunsOffTheCallingThreadAndAnswersOnIt) {
  QThread* const caller = QThread::currentThread();
  QThread* ranOn = nullptr;
  // The variable is written on the pool thread and read only after the wait has ended, so the two
  // accesses do not overlap.
  const int value = vn::test::await(onWorker([&ranOn] {
    ranOn = QThread::currentThread();
    return 7;
  }));
  EXPECT_EQ(value, 7);
  EXPECT_NE(ranOn, caller);
  // An exception thrown on the worker is carried back and thrown where the result is awaited.
  EXPECT_THROW(vn::test::await(onWorker([]() -> int { throw std::runtime_error("disk gone"); })), std::runtime_error);
  bool done = false;
  vn::test::await(onWorker([&done] { done = true; }));
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace vn
