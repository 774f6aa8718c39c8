// The speed rig over a real crew of lane workers and the fake bridge, with a
// hand-driven clock: timed passes and their words, a warm-up on one piece,
// the busy and stopped refusals, a pass over its limit whose pieces answer
// the abort or never do, a cancelled start, and a close done once.
#include "shared/core/util/async/async_gate.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/core/whisper/crew/engine_crew.h"
#include "shared/core/whisper/crew/speed_rig.h"
#include "tests/shared/core/whisper/crew/crew_test_support.h"
#include "tests/support/await_task.h"

namespace vn::whisper::test {
namespace {

using namespace std::chrono_literals;
using vn::test::await;

// The first sample tells the fake bridge what a piece does (see the fake).
const std::vector<float> kWords{0.0f, 0.0f};
// Held in the engine until an abort reaches it, and then it answers.
const std::vector<float> kUntilCancelled{2.0f, 0.0f};
// Takes no notice of an abort; it goes on only after FakeBridge::release().
const std::vector<float> kNeverReturns{3.0f, 0.0f};

// Both parameters are taken by value, so they live in the coroutine's own frame and outlast the
// call in spawn.
template <class T>
QCoro::Task<void> into(QCoro::Task<T> task, async::Promise<T> out) {
  T value = co_await std::move(task);
  out.complete(std::move(value));
}
// Runs a task on the event loop; its answer lands in the promise.
template <class T>
async::Promise<T> spawn(QCoro::Task<T>&& task) {
  async::Promise<T> out;
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle. The promise is how the caller learns of the end.
  into(std::move(task), out);
  return out;
}

class SpeedRigTest : public CrewFixture {
 protected:
  CrewSetup setup() const {
    // Asks for 3 pieces, so that a rig opening with one shows that it does not follow this number.
    // The 2 is the thread count.
    return {dir_.filePath(QStringLiteral("ggml-large-v3.bin")), QStringLiteral("en"), false, -1, false, 3, 2, {}};
  }
  RigOptions options(std::shared_ptr<async::AsyncGate> cancelled = nullptr) const {
    RigOptions o;
    o.clock = clock_;
    o.cancelled = std::move(cancelled);
    return o;
  }
  std::shared_ptr<CrewSpeedRig> openRig() {
    // A start that fails leaves the rig null, and the cast passes that on. The EXPECT does not
    // stop the test, so callers assert the pointer before they use it.
    RigOpening opening = await(CrewSpeedRig::open(setup(), options()));
    EXPECT_EQ(opening.start, RigStart::ok);
    return std::dynamic_pointer_cast<CrewSpeedRig>(opening.rig);
  }
  template <class T>
  static T valueOf(const async::Promise<T>& promise) {
    return await(promise.wait());
  }

  // Time moves just when a test advances it, so the limits of 20 s and 15 s run out without real
  // waiting. The waits inside FakeBridge::waitFor are in real time.
  const std::shared_ptr<clock::ManualClock> clock_ = std::make_shared<clock::ManualClock>(1'000'000);
};

TEST(SpeedRigRecords, TextForms) {
  EXPECT_EQ(toString(RigStart::hung), "RigStart.hung");
  EXPECT_EQ((RigOpening{RigStart::ok, nullptr, {}}).toString(), "RigOpening(ok)");
  EXPECT_EQ((RigOpening{RigStart::failed, nullptr, "TranscriptionModelLoadFailed: no file"}).toString(),
            "RigOpening(failed: TranscriptionModelLoadFailed: no file)");
  // Whole milliseconds are cut off, not rounded: 1234567 microseconds would round to 1235.
  EXPECT_EQ(RoundOutcome::timed(1234567us, {}).toString(), "RoundOutcome.timed(1234 ms)");
  EXPECT_EQ(RoundOutcome::failed("the rig is busy").toString(), "RoundOutcome.failed(the rig is busy)");
  EXPECT_EQ(RoundOutcome::timedOutWith(true).toString(), "RoundOutcome.timedOut(answered: true)");
  EXPECT_EQ(RoundOutcome::timedOutWith(false).toString(), "RoundOutcome.timedOut(answered: false)");
}

TEST_F(SpeedRigTest, PassesTimeEveryLaneAndAWarmUpUsesOne) {
  FakeBridge::setText("words", QStringLiteral("It\u2019s|a|test."));
  const auto rig = openRig();
  ASSERT_TRUE(rig);
  EXPECT_EQ(rig->crew()->size(), 1) << "the rig starts with one piece whatever the setup asks";
  EXPECT_EQ(await(rig->addPiece()), RigStart::ok);
  EXPECT_EQ(rig->crew()->size(), 2);

  // The warm-up sends one piece although two lanes are open, so there is one call and one list of
  // words. Its thread count of 2 reaches the bridge.
  const RoundOutcome warm = await(rig->warmUp(kWords, 2));
  ASSERT_FALSE(warm.timedOut);
  ASSERT_TRUE(warm.words);
  EXPECT_EQ(*warm.words, (std::vector<QStringList>{{"It\u2019s", "a", "test."}}));
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), 1);
  EXPECT_EQ(FakeBridge::get("lastThreads"), 2);

  // A pass sends the same audio to both lanes: two more calls make 3, and there is one list of
  // words for each lane. The last argument is the thread count.
  const RoundOutcome round = await(rig->pass(kWords, 20s, false, 1));
  ASSERT_TRUE(round.words);
  EXPECT_EQ(round.words->size(), 2u);
  EXPECT_TRUE(round.wall.has_value());
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), 3);
  EXPECT_EQ(FakeBridge::get("lastThreads"), 1);

  // Both lanes already hold a state, so a limit of 2 leaves none for a third.
  FakeBridge::set("statesAllowed", 2);
  EXPECT_EQ(await(rig->addPiece()), RigStart::failed) << "a state that cannot be made fails the join";
  await(rig->close().wait());
}

TEST_F(SpeedRigTest, ABusyRigRefusesAndAPieceErrorFailsThePass) {
  const auto rig = openRig();
  ASSERT_TRUE(rig);
  // Spawned instead of awaited, because the pass must still be running while the refusals are
  // checked. Waiting until one piece is held makes sure the rig is really at work.
  const auto running = spawn(rig->pass(kUntilCancelled, 20s, false, 0));
  ASSERT_TRUE(FakeBridge::waitFor("piecesWaiting", 1));
  EXPECT_EQ(await(rig->addPiece()), RigStart::failed);
  EXPECT_EQ(await(rig->pass(kWords, 20s, false, 0)).reason, "the rig is busy");
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), 1) << "the busy rig sent nothing";
  // The stop aborts the held piece, which ends the running pass. It is lasting: later calls are
  // refused as stopped and no longer as busy, so the piece error below needs a new rig.
  rig->stop();
  EXPECT_EQ(valueOf(running).reason, "stopped");
  EXPECT_EQ(await(rig->pass(kWords, 20s, false, 0)).reason, "stopped");
  EXPECT_EQ(await(rig->addPiece()), RigStart::stopped);
  await(rig->close().wait());

  const auto second = openRig();
  ASSERT_TRUE(second);
  EXPECT_EQ(await(second->pass({4.0f}, 20s, false, 0)).reason, "bad audio");
  await(second->close().wait());
}

TEST_F(SpeedRigTest, PiecesOverTheLimitThatAnswerTheAbortLeaveTheRigUsable) {
  FakeBridge::setText("words", QStringLiteral("one|two"));
  const auto rig = openRig();
  ASSERT_TRUE(rig);
  const auto over = spawn(rig->pass(kUntilCancelled, 20s, false, 0));
  ASSERT_TRUE(FakeBridge::waitFor("piecesWaiting", 1));
  // The limit of 20 s is reached exactly, and the abort goes out. This piece answers it, so the
  // outcome is timed out but answered, and the lane is free for the next pass.
  clock_->advance(20s);
  const RoundOutcome outcome = valueOf(over);
  EXPECT_TRUE(outcome.timedOut);
  EXPECT_TRUE(outcome.answered);
  EXPECT_FALSE(rig->isStuck());
  const RoundOutcome next = await(rig->pass(kWords, 20s, false, 0));
  ASSERT_TRUE(next.words);
  EXPECT_EQ(*next.words, (std::vector<QStringList>{{"one", "two"}}));
  await(rig->close().wait());
}

TEST_F(SpeedRigTest, APieceThatIgnoresTheAbortLeavesTheRigStuck) {
  const auto rig = openRig();
  ASSERT_TRUE(rig);
  const auto over = spawn(rig->pass(kNeverReturns, 20s, false, 0));
  ASSERT_TRUE(FakeBridge::waitFor("piecesWaiting", 1));
  clock_->advance(20s);
  // Lets the rig handle the passed limit and start its wait for the abort before the clock moves
  // again. That wait is another 15 s, so the pass gives up after 35 s in all.
  drainEvents();
  EXPECT_FALSE(over.isCompleted()) << "the abort gets its own wait";
  clock_->advance(15s);
  const RoundOutcome outcome = valueOf(over);
  EXPECT_TRUE(outcome.timedOut);
  EXPECT_FALSE(outcome.answered);
  EXPECT_TRUE(rig->isStuck());
  EXPECT_TRUE(hasCrumb("speed test: 1 of 1 pieces did not answer the abort within 15 s; the rig is stuck"));

  // The clock stands still here, so a stuck rig must answer at once, with the same outcome as the
  // pass that got it stuck.
  const RoundOutcome again = await(rig->pass(kWords, 20s, false, 0));
  EXPECT_TRUE(again.timedOut);
  EXPECT_FALSE(again.answered);
  EXPECT_EQ(await(rig->addPiece()), RigStart::failed);

  // A second close returns the first one's promise. That promise completes while the piece is
  // still held, so the caller is not kept waiting, and the engine is closed later.
  const auto closing = rig->close();
  EXPECT_EQ(rig->close(), closing);
  await(closing.wait());
  EXPECT_TRUE(hasCrumb("speed test: the rig is stuck; its engine closes once it answers"));
  EXPECT_EQ(FakeBridge::get("contextsLive"), 1) << "nothing is freed under the running piece";
  FakeBridge::release();
  // The context is freed on the crew's side after the piece returns, so the count is read once no
  // worker is running.
  ASSERT_TRUE(QTest::qWaitFor([] { return worker::Worker::running() == 0; }, 20000));
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0) << "the crew closed once the late answer came";
}

TEST_F(SpeedRigTest, ACancelledStartOpensStopped) {
  // This mode holds the load inside the bridge, so the cancel is sure to arrive in the middle of
  // the start.
  FakeBridge::set("loadMode", 2);
  async::Promise<std::monostate> cancel;
  const auto opening = spawn(CrewSpeedRig::open(setup(), options(cancel.gate())));
  ASSERT_TRUE(FakeBridge::waitFor("loadsWaiting", 1));
  cancel.complete(std::monostate{});
  // The opening ends though the load has not been let go, and it hands out no rig that would need
  // closing.
  const RigOpening opened = valueOf(opening);
  EXPECT_EQ(opened.start, RigStart::stopped);
  EXPECT_FALSE(opened.rig);
  EXPECT_TRUE(opened.detail.startsWith("cancelled: ")) << opened.detail.toStdString();
  EXPECT_TRUE(diagnostics::AppLog::breadcrumbs().filter("speed test: the engine did not start (stopped, cancelled: ").size() == 1);
}

}  // namespace
}  // namespace vn::whisper::test
