// The processing lease: order of service, release on failure, nested work
// through its hold, giving up while queued or running, leased streams, and
// leases that are each their own queue and outlive their owner while busy.
#include "shared/core/audio_ingest/audio_processing_lease.h"

#include "shared/core/audio_ingest/audio_processing_lease_provider.h"
#include "shared/core/services/registry.h"

#include "tests/support/await_task.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vn::audioingest {
namespace {

using async::AsyncGate;

// Work that records its start, waits for its gate, records its end.
struct Step {
  // Shared, so copies of a Step and the work made from it wait on the same gate: opening it
  // through the test's variable releases work that is already running.
  std::shared_ptr<AsyncGate> release = std::make_shared<AsyncGate>();
  bool fail = false;
};

// Name and gate are taken by value and so live in the coroutine's frame across the wait. The log
// is a plain pointer and must outlive the work.
QCoro::Task<int> stepWork(std::vector<QString>* log, QString name, std::shared_ptr<AsyncGate> release, bool fail) {
  log->push_back(name + QStringLiteral(" start"));
  // Awaiting a signal catches only its next emission. If the gate was opened before the work got
  // its turn, waiting here would never end, so an open gate is passed without waiting.
  if (!release->isOpen()) co_await qCoro(release.get(), &AsyncGate::done);
  log->push_back(name + QStringLiteral(" end"));
  // Thrown after the end line is logged, so failing work leaves the same two log lines as work
  // that succeeds.
  if (fail) throw std::runtime_error("failed on purpose");
  co_return 1;
}

// Copies the gate and the flag out of the Step, so the Step itself need not outlive the work. The
// hold is ignored: this work asks for nothing further from the lease.
AudioProcessingLease::Work<int> work(std::vector<QString>* log, const QString& name, const Step& step) {
  return [log, name, release = step.release, fail = step.fail](LeaseHold) {
    return stepWork(log, name, release, fail);
  };
}

// QCoro tasks start at once and carry on when their Task object is dropped, so the tests call this
// without keeping the result and read the flags instead. done is set on success and failure alike,
// and failed tells them apart. Both flags must outlive the task.
QCoro::Task<void> settle(QCoro::Task<int> task, bool* done, bool* failed) {
  try {
    co_await std::move(task);
  } catch (...) {
    *failed = true;
  }
  *done = true;
}

// Stores the answer before setting done, so a test that sees done can rely on the answer. Nothing
// is caught here: a throw would leave done false.
QCoro::Task<void> settleOptional(QCoro::Task<std::optional<int>> task, bool* done, std::optional<int>* result) {
  *result = co_await std::move(task);
  *done = true;
}

// One round may queue events for the next, so several are run. The number is fixed, which lets it
// return while work still waits at a closed gate; that is what the checks that something has not
// happened yet rely on.
void spin() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Holds the leases through shared pointers because streams and nested work take a share of them,
// and one test drops its own share while work is still running.
class AudioProcessingLeaseTest : public ::testing::Test {
 protected:
  std::shared_ptr<AudioProcessingLease> lease = std::make_shared<AudioProcessingLease>();
  // A second lease, for the cases of two.
  std::shared_ptr<AudioProcessingLease> other = std::make_shared<AudioProcessingLease>();
};

TEST_F(AudioProcessingLeaseTest, ServesCallersInCallOrderAndPassesOnAfterAFailure) {
  std::vector<QString> log;
  Step first{.fail = true}, second, third;
  bool done1 = false, done2 = false, done3 = false, failed1 = false, failed2 = false, failed3 = false;
  // The three calls are made before any work ends, so a takes the lease and b and c queue in the
  // order of the calls.
  settle(lease->run<int>(work(&log, "a", first)), &done1, &failed1);
  settle(lease->run<int>(work(&log, "b", second)), &done2, &failed2);
  settle(lease->run<int>(work(&log, "c", third)), &done3, &failed3);
  spin();
  EXPECT_EQ(log, (std::vector<QString>{"a start"}));
  first.release->open();
  spin();
  EXPECT_TRUE(done1);
  EXPECT_TRUE(failed1);
  EXPECT_EQ(log, (std::vector<QString>{"a start", "a end", "b start"}));
  third.release->open();  // c may not run before b ends
  spin();
  EXPECT_FALSE(done3);
  second.release->open();
  spin();
  // One more spin serves both: c's gate is already open, so c runs to its end as soon as b passes
  // the lease on.
  EXPECT_TRUE(done2 && done3);
  EXPECT_FALSE(failed2 || failed3);
  EXPECT_EQ(log, (std::vector<QString>{"a start", "a end", "b start", "b end", "c start", "c end"}));
  EXPECT_TRUE(lease->idle());
}

QCoro::Task<int> nested(std::shared_ptr<AudioProcessingLease> lease, std::vector<QString>* log, LeaseHold hold) {
  log->push_back("outer");
  Step inner;
  inner.release->open();
  // Passing the hold on is what lets this proceed. Without it the inner work would queue behind
  // the outer work, which is itself waiting here for the inner result, and neither would ever end.
  QCoro::Task<int> again = lease->run<int>(work(log, "inner", inner), hold);
  const int value = co_await std::move(again);
  co_return value + 1;
}

TEST_F(AudioProcessingLeaseTest, NestedWorkWithTheHoldRunsAtOnce) {
  std::vector<QString> log;
  AudioProcessingLease::Work<int> outer = [this, &log](LeaseHold hold) { return nested(lease, &log, hold); };
  // The inner work returns 1 and nested adds 1, so 2 shows that the inner result travelled back
  // through the outer work.
  EXPECT_EQ(test::await(lease->run<int>(outer)), 2);
  EXPECT_EQ(log, (std::vector<QString>{"outer", "inner start", "inner end"}));
}

TEST_F(AudioProcessingLeaseTest, AHoldKeptPastItsWorkNoLongerSkipsTheQueue) {
  LeaseHold kept;
  // Lets a copy of the hold escape from the work. The closure is a plain function that returns the
  // task of a lambda without captures, so no coroutine frame depends on a closure's lifetime.
  AudioProcessingLease::Work<int> grab = [&kept](LeaseHold hold) -> QCoro::Task<int> {
    kept = hold;
    return []() -> QCoro::Task<int> { co_return 0; }();
  };
  test::await(lease->run<int>(grab));
  // The copy sees the release too, so a hold is good for the time of its work and not for as long
  // as someone keeps it.
  EXPECT_FALSE(kept.isHeld());

  std::vector<QString> log;
  Step holder, late;
  // With its own gate open, late can be held back by nothing but the queue, which is what the
  // check that it is not done relies on.
  late.release->open();
  bool done1 = false, done2 = false, failed = false;
  settle(lease->run<int>(work(&log, "holder", holder)), &done1, &failed);
  settle(lease->run<int>(work(&log, "late", late), kept), &done2, &failed);
  spin();
  EXPECT_FALSE(done2);  // waits behind the holder like anyone else
  holder.release->open();
  spin();
  EXPECT_TRUE(done1 && done2);
}

TEST_F(AudioProcessingLeaseTest, GivingUpWhileQueuedAnswersNoneAtOnceAndPassesTheLeaseOn) {
  std::vector<QString> log;
  Step first, second, third;
  // Open, so that c would log both its lines if it ever got a turn; their absence from the final
  // log shows that it was skipped.
  third.release->open();
  bool done1 = false, done2 = false, done3 = false, failed = false;
  settle(lease->run<int>(work(&log, "a", first)), &done1, &failed);
  settle(lease->run<int>(work(&log, "b", second)), &done2, &failed);
  auto cancelled = std::make_shared<AsyncGate>();
  // Starts with a value, so the empty answer expected later must have been written by the call and
  // cannot be a leftover.
  std::optional<int> answer = 7;
  settleOptional(lease->runCancellable<int>(work(&log, "c", third), cancelled), &done3, &answer);
  Step fourth;
  fourth.release->open();
  bool done4 = false;
  // Queued behind c, which leaves from the middle of the queue: d must still get its turn, after
  // b.
  settle(lease->run<int>(work(&log, "d", fourth)), &done4, &failed);
  spin();
  cancelled->open();
  spin();
  EXPECT_TRUE(done3);
  EXPECT_EQ(answer, std::nullopt);
  // a still holds the lease and b still waits, so c was answered without waiting for its place at
  // the front.
  EXPECT_FALSE(done1 || done2);
  first.release->open();
  second.release->open();
  spin();
  EXPECT_TRUE(done4);
  EXPECT_EQ(log, (std::vector<QString>{"a start", "a end", "b start", "b end", "d start", "d end"}));
}

TEST_F(AudioProcessingLeaseTest, GivingUpWhileRunningWaitsForTheWorksResult) {
  std::vector<QString> log;
  Step step;
  auto cancelled = std::make_shared<AsyncGate>();
  bool done = false;
  // Starts empty, so the final 1 shows that the result of running work is delivered and not thrown
  // away when the caller gives up.
  std::optional<int> answer;
  settleOptional(lease->runCancellable<int>(work(&log, "a", step), cancelled), &done, &answer);
  spin();
  cancelled->open();
  spin();
  EXPECT_FALSE(done);
  step.release->open();
  spin();
  EXPECT_TRUE(done);
  EXPECT_EQ(answer, 1);
}

// Looks at the stop gate before each value and sleeps between values, which gives the event loop
// the chance to open the gate. A stop therefore takes effect at the next wake-up and not in the
// middle of a sleep.
QCoro::Task<void> countTo(LeasedStream<int>::Sink sink, int n, std::shared_ptr<AsyncGate> stop) {
  for (int i = 1; i <= n && !stop->isOpen(); ++i) {
    sink.add(i);
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  }
}

TEST_F(AudioProcessingLeaseTest, AStreamNobodyListensToNeverTakesTheLease) {
  bool opened = false;
  // Only created, never listened to: neither the opener nor the lease may be touched by creation
  // alone.
  auto stream = LeasedStream<int>::create(
      lease,
      [&opened](LeasedStream<int>::Sink) -> QCoro::Task<void> {
        opened = true;
        return []() -> QCoro::Task<void> { co_return; }();
      },
      {});
  spin();
  EXPECT_FALSE(opened);
  EXPECT_TRUE(lease->idle());
}

TEST_F(AudioProcessingLeaseTest, AListenedStreamForwardsItsEventsInsideTheLease) {
  auto stop = std::make_shared<AsyncGate>();
  auto stream = LeasedStream<int>::create(
      lease,
      [stop](LeasedStream<int>::Sink sink) { return countTo(std::move(sink), 3, stop); }, {});
  std::vector<int> events;
  bool finished = false;
  stream->listen({[&events](const int& e) { events.push_back(e); }, {}, [&finished] { finished = true; }});
  // Polls for a limited number of rounds, so a stream that never finishes fails the check below
  // instead of hanging the test.
  for (int i = 0; i < 500 && !finished; ++i) test::await(QCoro::sleepFor(std::chrono::milliseconds(2)));
  EXPECT_TRUE(finished);
  EXPECT_EQ(events, (std::vector<int>{1, 2, 3}));
}

TEST_F(AudioProcessingLeaseTest, CancellingAStreamCallsOnCancelOnceAndWaitsForTheSourceToEnd) {
  // Shared by the source and the cancel callback: the callback opens it and countTo sees it open.
  // With a million values at 1 ms or more each, the source does not end by itself within the test.
  auto stop = std::make_shared<AsyncGate>();
  int cancels = 0;
  auto stream = LeasedStream<int>::create(
      lease,
      [stop](LeasedStream<int>::Sink sink) { return countTo(std::move(sink), 1000000, stop); },
      [&cancels, stop] {
        ++cancels;
        stop->open();
      });
  int seen = 0;
  stream->listen({[&seen](const int&) { ++seen; }, {}, {}});
  // Checked without a spin: listening takes a free lease at once.
  EXPECT_FALSE(lease->idle());
  test::await(stream->cancel());
  // Idle as soon as the cancel is awaited, so cancelling covers the end of the source and not just
  // the request to stop.
  EXPECT_TRUE(lease->idle());
  // A second cancel must complete as well, without calling the callback again.
  test::await(stream->cancel());
  EXPECT_EQ(cancels, 1);
  // Taken after the cancel; the spin that follows gives a late event the chance to show itself.
  const int atCancel = seen;
  spin();
  EXPECT_EQ(seen, atCancel);
  EXPECT_GT(seen, 0);
}

// Each lease is a queue of its own: work in one never waits for the other's.
TEST_F(AudioProcessingLeaseTest, TwoLeasesDoNotShareAQueue) {
  std::vector<QString> log;
  Step holder;
  bool done1 = false, failed = false;
  settle(lease->run<int>(work(&log, "holder", holder)), &done1, &failed);
  // Work in the other lease, free to end at once.
  Step beside;
  // Opened beforehand, so only a shared queue could keep this work from ending while the holder is
  // still waiting.
  beside.release->open();
  bool done2 = false;
  settle(other->run<int>(work(&log, "beside", beside)), &done2, &failed);
  spin();
  EXPECT_FALSE(failed);
  EXPECT_TRUE(done2) << "the other lease's work ran while this one is held";
  EXPECT_FALSE(done1);
  EXPECT_FALSE(lease->idle());
  EXPECT_TRUE(other->idle());
  holder.release->open();
  spin();
  EXPECT_TRUE(done1);
  EXPECT_EQ(log, (std::vector<QString>{"holder start", "beside start", "beside end", "holder end"}));
}

// Work holding this lease asks another lease with its hold, while that one
// is held by someone else.
QCoro::Task<int> askOther(std::shared_ptr<AudioProcessingLease> other, std::vector<QString>* log, Step step,
                          LeaseHold hold, LeaseHold* seen) {
  *seen = hold;
  // The hold belongs to the asker's lease, so it gives no priority here and the request queues
  // behind the other holder. While it waits, the asker keeps its own lease; two works that each
  // hold one lease and ask for the other's would wait for each other forever.
  QCoro::Task<int> there = other->run<int>(work(log, "asked", step), hold);
  const int value = co_await std::move(there);
  co_return value;
}

TEST_F(AudioProcessingLeaseTest, AHoldOfOneLeaseDoesNotSkipAnothersQueue) {
  std::vector<QString> log;
  Step otherHolder, asked;
  asked.release->open();
  bool holderDone = false, askerDone = false, failed = false;
  settle(other->run<int>(work(&log, "other holder", otherHolder)), &holderDone, &failed);
  LeaseHold seen;
  // The closure takes its own share of the other lease and copies the Step, whose copy shares the
  // gate that is already open.
  AudioProcessingLease::Work<int> asker = [other = other, &log, asked, &seen](LeaseHold hold) {
    return askOther(other, &log, asked, std::move(hold), &seen);
  };
  settle(lease->run<int>(asker), &askerDone, &failed);
  spin();
  EXPECT_EQ(log, (std::vector<QString>{"other holder start"})) << "the hold of this lease waits in the other's queue";
  EXPECT_FALSE(askerDone);
  // Read while the asker is still waiting, so its hold is live, and it holds for the lease it came
  // from and not for the other.
  EXPECT_TRUE(seen.holds(*lease));
  EXPECT_FALSE(seen.holds(*other));
  otherHolder.release->open();
  spin();
  EXPECT_TRUE(holderDone && askerDone);
  EXPECT_FALSE(failed);
  EXPECT_EQ(log, (std::vector<QString>{"other holder start", "other holder end", "asked start", "asked end"}));
}

// The owner (a registry) goes while work runs and more waits: the waiting
// work still gets its turn in order, and the lease is freed once all ended.
TEST_F(AudioProcessingLeaseTest, ALeaseWhoseOwnerWentServesWhatRunsAndWaitsThenGoes) {
  // Watches the lease without keeping it alive, so it can tell when the last share is gone.
  std::weak_ptr<AudioProcessingLease> alive = lease;
  std::vector<QString> log;
  Step first, second, third;
  bool done1 = false, done2 = false, done3 = false, failed = false;
  settle(lease->run<int>(work(&log, "a", first)), &done1, &failed);
  settle(lease->run<int>(work(&log, "b", second)), &done2, &failed);
  // Never opened: c is cancellable but not cancelled, so it runs in its turn and answers 1.
  auto cancelled = std::make_shared<AsyncGate>();
  std::optional<int> answer;
  settleOptional(lease->runCancellable<int>(work(&log, "c", third), cancelled), &done3, &answer);
  // Drops the fixture's share. The work closures capture no lease, so from here on it is the
  // pending calls that keep it alive.
  lease.reset();
  spin();
  EXPECT_FALSE(alive.expired()) << "running and waiting work keeps its lease";
  first.release->open();
  spin();
  EXPECT_EQ(log, (std::vector<QString>{"a start", "a end", "b start"}));
  second.release->open();
  // c's gate opens in the same step as b's, yet the log must still show b ending before c starts.
  third.release->open();
  spin();
  EXPECT_TRUE(done1 && done2 && done3);
  EXPECT_FALSE(failed);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(log, (std::vector<QString>{"a start", "a end", "b start", "b end", "c start", "c end"}));
  EXPECT_TRUE(alive.expired()) << "nothing holds the lease once its work has ended";
}

TEST_F(AudioProcessingLeaseTest, AStreamNeedsTheLeaseItRunsIn) {
  LeasedStream<int>::Open open = [](LeasedStream<int>::Sink) -> QCoro::Task<void> { co_return; };
  // A missing lease is refused on creation, before anyone listens.
  EXPECT_THROW(LeasedStream<int>::create(nullptr, open, {}), std::invalid_argument);
}

// The registry cell: one lease per registry, the same one for each read.
TEST(AudioProcessingLeaseProviderTest, EachRegistryHasALeaseOfItsOwn) {
  services::Registry first;
  services::Registry second;
  const std::shared_ptr<AudioProcessingLease> one = first.read(audioProcessingLeaseProvider);
  // Needed before the comparison below, since two null pointers would also be equal.
  ASSERT_TRUE(one);
  EXPECT_EQ(first.read(audioProcessingLeaseProvider), one);
  EXPECT_NE(second.read(audioProcessingLeaseProvider), one);
}

}  // namespace
}  // namespace vn::audioingest
