// The per-book lock orders one book's actions and leaves other books alone.
#include "shared/core/storage/book_lifecycle_lock.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::storage {
namespace {

using namespace std::chrono_literals;

struct Trace {
  std::vector<std::string> events;
};

std::function<QCoro::Task<int>()> step(Trace& trace, std::string name, std::chrono::milliseconds length,
                                      int result, bool fails = false) {
  return [&trace, name, length, result, fails]() -> QCoro::Task<int> {
    trace.events.push_back(name + " start");
    co_await QCoro::sleepFor(length);
    trace.events.push_back(name + " end");
    if (fails) throw std::runtime_error(name + " failed");
    co_return result;
  };
}

QCoro::Task<void> runAll(Trace& trace, std::vector<std::string>& outcomes) {
  auto a1 = BookLifecycleLock::run<int>("A", step(trace, "a1", 40ms, 1, /*fails=*/true));
  auto a2 = BookLifecycleLock::run<int>("A", step(trace, "a2", 5ms, 2));
  auto b1 = BookLifecycleLock::run<int>("B", step(trace, "b1", 5ms, 3));
  try {
    co_await a1;
    outcomes.push_back("a1 ok");
  } catch (const std::runtime_error& e) {
    outcomes.push_back(e.what());
  }
  outcomes.push_back("a2=" + std::to_string(co_await a2));
  outcomes.push_back("b1=" + std::to_string(co_await b1));
}

TEST(BookLifecycleLock, SerialisesOneBookAndSurvivesAFailure) {
  Trace trace;
  std::vector<std::string> outcomes;
  QCoro::waitFor(runAll(trace, outcomes));
  EXPECT_EQ(outcomes, (std::vector<std::string>{"a1 failed", "a2=2", "b1=3"}));
  auto pos = [&](const std::string& e) {
    return std::find(trace.events.begin(), trace.events.end(), e) - trace.events.begin();
  };
  EXPECT_LT(pos("a1 end"), pos("a2 start")) << "the second A action waits for the first";
  EXPECT_LT(pos("b1 end"), pos("a1 end")) << "book B is not delayed by book A";
  EXPECT_EQ(BookLifecycleLock::busyBooks(), 0u) << "entries go once their actions end";
}

TEST(BookLifecycleLock, RunsVoidActions) {
  int done = 0;
  QCoro::waitFor(BookLifecycleLock::run<void>("C", [&]() -> QCoro::Task<void> {
    ++done;
    co_return;
  }));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(BookLifecycleLock::busyBooks(), 0u);
}

}  // namespace
}  // namespace vn::storage
