// A sequence of steps: order, a run that ends or is stopped part-way, and a
// step's exception.
#include "shared/core/util/async/run_steps.h"
#include "shared/core/util/async/promise.h"

#include "tests/support/await_task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vn {
namespace {

using async::Liveness;
using async::Promise;
using async::Step;

// The returned closure keeps `seen` by reference and `name` by value, so the vector must outlive
// the run, while the name may be a temporary. A lambda coroutine reads its captures from the
// closure object, not from its own frame, so the closure has to live until the step has finished.
Step record(std::vector<std::string>& seen, std::string name) {
  return [&seen, name]() -> QCoro::Task<void> {
    seen.push_back(name);
    co_return;
  };
}

TEST(RunStepsTest, RunsEveryStepInOrderWhileTheRunLasts) {
  Liveness owner;
  std::vector<std::string> seen;
  Promise<int> answer;
  // The middle step suspends on `answer`, which is completed only after runSteps has returned.
  // With "b" recorded after "waited", the run must have awaited that step to its end before
  // starting the next one.
  auto running = async::runSteps(owner.run(), {record(seen, "a"),
                                               [&]() -> QCoro::Task<void> {
                                                 co_await answer.wait();
                                                 seen.push_back("waited");
                                               },
                                               record(seen, "b")});
  answer.complete(1);
  EXPECT_TRUE(test::await(std::move(running)));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "waited", "b"}));
}

TEST(RunStepsTest, ARunThatEndsOrIsStoppedDuringAStepRunsNoLaterStep) {
  struct Case {
    const char* name;
    bool endOwner;
  };
  // Two ways to stop the same run: the owner's liveness ends, or the predicate passed as the last
  // argument turns true. Both happen while the second step is suspended.
  for (const Case& c : {Case{"owner ends", true}, Case{"stopped", false}}) {
    SCOPED_TRACE(c.name);
    Liveness owner;
    bool stopping = false;
    std::vector<std::string> seen;
    Promise<int> answer;
    auto running = async::runSteps(
        owner.run(),
        {record(seen, "a"),
         [&]() -> QCoro::Task<void> {
           co_await answer.wait();
           seen.push_back("waited");
         },
         record(seen, "b"), record(seen, "c")},
        [&] { return stopping; });
    if (c.endOwner) {
      owner.end();
    } else {
      stopping = true;
    }
    answer.complete(1);
    EXPECT_FALSE(test::await(std::move(running)));
    // "waited" is still recorded, so a stop does not interrupt the step in progress; it only keeps
    // "b" and "c" from starting.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "waited"}));
  }
}

TEST(RunStepsTest, ARunEndedInTheLastStepReportsNotDone) {
  Liveness owner;
  std::vector<std::string> seen;
  auto running = async::runSteps(owner.run(), {record(seen, "a"), [&]() -> QCoro::Task<void> {
                                                 // No later step is left to skip here, so only the
                                                 // result can show the end: liveness must be looked
                                                 // at once more after the last step.
                                                 owner.end();
                                                 co_return;
                                               }});
  EXPECT_FALSE(test::await(std::move(running)));
  EXPECT_EQ(seen, (std::vector<std::string>{"a"}));
}

TEST(RunStepsTest, AnEndedRunRunsNoStepAtAll) {
  Liveness owner;
  owner.end();
  std::vector<std::string> seen;
  EXPECT_FALSE(test::await(async::runSteps(owner.run(), {record(seen, "a")})));
  EXPECT_TRUE(seen.empty());
}

TEST(RunStepsTest, AStepsExceptionReachesTheCallerAndLaterStepsDoNotRun) {
  Liveness owner;
  std::vector<std::string> seen;
  auto running = async::runSteps(owner.run(), {record(seen, "a"),
                                               []() -> QCoro::Task<void> {
                                                 throw std::runtime_error("step failed");
                                                 // Never reached, but it makes the lambda a
                                                 // coroutine. The exception is then kept in the task
                                                 // and rethrown where the task is awaited, instead of
                                                 // leaving the call itself.
                                                 co_return;
                                               },
                                               record(seen, "b")});
  EXPECT_THROW(test::await(std::move(running)), std::runtime_error);
  EXPECT_EQ(seen, (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace vn
