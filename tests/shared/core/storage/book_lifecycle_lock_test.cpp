// The per-book lock orders one book's actions and leaves other books alone;
// each registry has its own table, which outlives its owner while an action
// runs or waits.
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/book_lifecycle_lock_provider.h"

#include "shared/core/util/async/async_gate.h"
#include "tests/support/wait_until.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::storage {
namespace {

using namespace std::chrono_literals;

// Coroutine actions run through BookLifecycleLock, and the tests check their order, their failures
// and how long the table lives. The actions append "start" and "end" lines to a shared Trace, so
// order is read from positions in that list and not from clock times. Actions from step end by
// themselves after a delay, while those from holding wait for a gate the test opens. Both keep the
// Trace by reference, so a test declares it before its tasks and waits for them before it returns.
struct Trace {
  std::vector<std::string> events;
};

std::function<QCoro::Task<int>()> step(Trace& trace, std::string name, std::chrono::milliseconds length,
                                      int result, bool fails = false) {
  // The name, length and result are copied in because the action may start long after step has
  // returned. The coroutine reads them through the function object, which therefore has to live
  // until the task ends.
  return [&trace, name, length, result, fails]() -> QCoro::Task<int> {
    trace.events.push_back(name + " start");
    co_await QCoro::sleepFor(length);
    trace.events.push_back(name + " end");
    // The throw comes after the "end" line, so a failing action still leaves both of its events in
    // the trace.
    if (fails) throw std::runtime_error(name + " failed");
    co_return result;
  };
}

// An action that notes its start and end and holds the book until `gate`
// opens.
std::function<QCoro::Task<void>()> holding(Trace& trace, std::string name, std::shared_ptr<async::AsyncGate> gate) {
  return [&trace, name, gate]() -> QCoro::Task<void> {
    trace.events.push_back(name + " start");
    // The await waits for the next emission of the signal, so an action that starts after the gate
    // was opened would hang without this check.
    if (!gate->isOpen()) co_await qCoro(gate.get(), &async::AsyncGate::done);
    trace.events.push_back(name + " end");
  };
}

QCoro::Task<void> runAll(BookLifecycleLock& locks, Trace& trace, std::vector<std::string>& outcomes) {
  // All three are asked for before the first co_await, so a2 comes up behind a1 for book A while
  // b1 has book B to itself.
  auto a1 = locks.run<int>("A", step(trace, "a1", 40ms, 1, /*fails=*/true));
  auto a2 = locks.run<int>("A", step(trace, "a2", 5ms, 2));
  auto b1 = locks.run<int>("B", step(trace, "b1", 5ms, 3));
  try {
    // The exception of a1 comes out here. Catching it lets the function go on to a2, which must
    // still get its turn.
    co_await a1;
    outcomes.push_back("a1 ok");
  } catch (const std::runtime_error& e) {
    outcomes.push_back(e.what());
  }
  outcomes.push_back("a2=" + std::to_string(co_await a2));
  outcomes.push_back("b1=" + std::to_string(co_await b1));
}

TEST(BookLifecycleLock, SerialisesOneBookAndSurvivesAFailure) {
  auto locks = std::make_shared<BookLifecycleLock>();
  Trace trace;
  std::vector<std::string> outcomes;
  QCoro::waitFor(runAll(*locks, trace, outcomes));
  EXPECT_EQ(outcomes, (std::vector<std::string>{"a1 failed", "a2=2", "b1=3"}));
  // An event that never happened gets the list's size, a position behind all real ones. The
  // outcomes checked above already show that the three actions ran to their end.
  auto pos = [&](const std::string& e) {
    return std::find(trace.events.begin(), trace.events.end(), e) - trace.events.begin();
  };
  EXPECT_LT(pos("a1 end"), pos("a2 start")) << "the second A action waits for the first";
  // b1 sleeps 5 ms and a1 sleeps 40 ms, so b1 ends first unless it had to wait for book A.
  EXPECT_LT(pos("b1 end"), pos("a1 end")) << "book B is not delayed by book A";
  EXPECT_EQ(locks->busyBooks(), 0u) << "entries go once their actions end";
}

TEST(BookLifecycleLock, RunsVoidActions) {
  auto locks = std::make_shared<BookLifecycleLock>();
  int done = 0;
  QCoro::waitFor(locks->run<void>("C", [&]() -> QCoro::Task<void> {
    ++done;
    co_return;
  }));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(locks->busyBooks(), 0u);
}

TEST(BookLifecycleLock, TwoTablesNeverWaitOnEachOthersBooks) {
  auto first = std::make_shared<BookLifecycleLock>();
  auto second = std::make_shared<BookLifecycleLock>();
  Trace trace;
  auto gate = std::make_shared<async::AsyncGate>();
  QCoro::Task<void> held = first->run<void>("A", holding(trace, "first", gate));
  bool secondRan = false;
  QCoro::Task<void> other = second->run<void>("A", [&]() -> QCoro::Task<void> {
    secondRan = true;
    co_return;
  });
  // The gate is still closed here, so a wait across tables would never end by itself; the time
  // limit turns it into a failed check.
  EXPECT_TRUE(vn::test::waitUntil([&] { return secondRan; }, 5s))
      << "the same book in another table runs while the first table holds it";
  EXPECT_EQ(first->busyBooks(), 1u);
  // The gate has to open before the wait below, or the held action would never finish.
  gate->open();
  QCoro::waitFor(std::move(held));
  QCoro::waitFor(std::move(other));
}

TEST(BookLifecycleLock, ATableWhoseOwnerWentStillHandsOnToTheActionsBehind) {
  auto locks = std::make_shared<BookLifecycleLock>();
  // A weak pointer watches the table without keeping it alive, so expired() tells whether anything
  // else still holds it.
  const std::weak_ptr<BookLifecycleLock> watched = locks;
  Trace trace;
  auto gate = std::make_shared<async::AsyncGate>();
  QCoro::Task<void> running = locks->run<void>("A", holding(trace, "running", gate));
  QCoro::Task<void> waiting = locks->run<void>("A", holding(trace, "waiting", gate));
  locks.reset();  // the registry that owned the table is gone
  EXPECT_FALSE(watched.expired()) << "the actions hold their table";
  // One gate serves both actions: opening it releases the running one, and the waiting one finds
  // it open when its turn comes.
  gate->open();
  QCoro::waitFor(std::move(running));
  QCoro::waitFor(std::move(waiting));
  EXPECT_EQ(trace.events, (std::vector<std::string>{"running start", "running end", "waiting start", "waiting end"}));
  EXPECT_TRUE(watched.expired()) << "and let it go once they end";
}

TEST(BookLifecycleLock, EachRegistryHasATableOfItsOwn) {
  services::Registry one;
  services::Registry other;
  const auto table = one.read(bookLifecycleLockProvider);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(one.read(bookLifecycleLockProvider), table);
  EXPECT_NE(other.read(bookLifecycleLockProvider), table);
}

}  // namespace
}  // namespace vn::storage
