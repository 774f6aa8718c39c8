// The lifetime token: which runs end when their owner goes, when a newer run
// replaces them, or not at all; and a real coroutine that wakes after its
// owner was destroyed and leaves it alone.
#include "shared/core/util/async/liveness.h"
#include "shared/core/util/async/promise.h"

#include "tests/support/await_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace vn {
namespace {

using async::Liveness;
using async::Promise;

TEST(LivenessTest, RunsEndWithTheOwnerAndSupersedingRunsWithTheNextOne) {
  auto owner = std::make_unique<Liveness>();
  const Liveness::Run plain = owner->run();
  const Liveness::Run first = owner->newRun();
  EXPECT_FALSE(plain.ended());
  EXPECT_FALSE(first.ended());

  const Liveness::Run second = owner->newRun();
  EXPECT_TRUE(first.ended()) << "a newer run replaces it";
  EXPECT_FALSE(first.ownerGone());
  EXPECT_FALSE(second.ended());
  EXPECT_FALSE(plain.ended()) << "a plain run ends only with its owner";

  (void)owner->run();
  EXPECT_FALSE(second.ended()) << "taking a plain run replaces nothing";

  owner->supersede();
  EXPECT_TRUE(second.ended());
  EXPECT_FALSE(plain.ended());
  const Liveness::Run third = owner->newRun();
  EXPECT_FALSE(third.ended()) << "a run taken after supersede() is current";

  owner.reset();
  for (const auto* run : {&plain, &first, &second, &third}) {
    EXPECT_TRUE(run->ended());
    EXPECT_TRUE(run->ownerGone());
  }
}

TEST(LivenessTest, EndingBeforeTheDestructorEndsEveryRun) {
  Liveness owner;
  const auto plain = owner.run();
  const auto replacing = owner.newRun();
  EXPECT_FALSE(owner.ended());
  owner.end();
  EXPECT_TRUE(owner.ended());
  EXPECT_TRUE(plain.ended());
  EXPECT_TRUE(replacing.ended());
  EXPECT_TRUE(owner.run().ended()) << "a run taken after the end is over at once";
}

// An owner whose coroutine writes into it after a wait.
struct Counter {
  int seen = 0;
  Liveness liveness;

  QCoro::Task<bool> add(Promise<int> answer) {
    const auto run = liveness.run();
    const int value = co_await answer.wait();
    if (run.ended()) co_return false;
    seen += value;
    co_return true;
  }

  QCoro::Task<bool> addLatest(Promise<int> answer) {
    const auto run = liveness.newRun();
    const int value = co_await answer.wait();
    if (run.ended()) co_return false;
    seen = value;
    co_return true;
  }
};

TEST(LivenessTest, ACoroutineThatWakesAfterItsOwnerWentLeavesItAlone) {
  Promise<int> answer;
  auto counter = std::make_unique<Counter>();
  auto adding = counter->add(answer);
  counter.reset();  // a sanitizer run catches any write into the freed owner
  answer.complete(5);
  EXPECT_FALSE(vn::test::await(std::move(adding)));
}

TEST(LivenessTest, OnlyTheLatestOfOverlappingRunsWritesItsAnswer) {
  Counter counter;
  Promise<int> early;
  Promise<int> late;
  auto first = counter.addLatest(early);
  auto second = counter.addLatest(late);
  late.complete(2);
  EXPECT_TRUE(vn::test::await(std::move(second)));
  early.complete(1);
  EXPECT_FALSE(vn::test::await(std::move(first)));
  EXPECT_EQ(counter.seen, 2) << "the replaced run's late answer is dropped";
  Promise<int> plain;
  Promise<int> newest;
  auto adding = counter.add(plain);
  auto replacing = counter.addLatest(newest);  // replaces superseding runs only
  plain.complete(3);
  EXPECT_TRUE(vn::test::await(std::move(adding)));
  EXPECT_EQ(counter.seen, 5);
  newest.complete(7);
  EXPECT_TRUE(vn::test::await(std::move(replacing)));
  EXPECT_EQ(counter.seen, 7);
}

}  // namespace
}  // namespace vn
