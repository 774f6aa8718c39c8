// The engine crew over lane workers on threads of their own and the fake
// bridge, with a hand-driven clock: starting, routing pieces, losing and
// renewing lanes, failed starts, stale loads, and a close that never frees
// anything under a running lane and never waits without limit.
#include "shared/core/util/clock/clock.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/core/whisper/progress_block.h"
#include "shared/core/whisper/crew/desktop_piece_worker.h"
#include "shared/core/whisper/crew/engine_crew.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/core/prefs/engine_models/engine_model.h"
#include "tests/shared/core/whisper/crew/crew_test_support.h"
#include "tests/shared/core/whisper/crew/killable_lane.h"
#include "tests/support/await_task.h"

#include <latch>
#include <stdexcept>

namespace vn::whisper::test {
namespace {

using namespace std::chrono_literals;
using vn::test::await;

// 64-bit on purpose: 3 GiB is 3,221,225,472 bytes, more than a signed 32-bit integer can hold.
constexpr qint64 kMiB = 1048576;
constexpr qint64 kGiB = 1024 * kMiB;
constexpr int kKillChunk = -7;
// The error carried by a piece whose lane is lost or stuck at the close, or that is sent when no
// lane is left.
const QString kGone = QStringLiteral("worker isolate exited unexpectedly");

// A piece whose first sample tells the fake bridge what to do (see the fake).
enum Command { words = 0, engineThrows = 1, untilCancelled = 2, neverReturns = 3 };

// A lane lost in the middle of a run: its worker ends when it is sent the
// piece kKillChunk.
const LaneEntry killableAtKillChunk =
    killableLane([](const PieceRequest& request) { return request.chunk == kKillChunk; });

class CrewTest : public CrewFixture {
 protected:
  // Without a card the device index is -1 and the card's name is empty. The model path is the same
  // for either choice.
  CrewSetup setup(int pieces, bool gpu = false) const {
    return {modelPath(), QStringLiteral("en"), gpu, gpu ? 0 : -1, false, pieces, 2,
            gpu ? QStringLiteral("Card A") : QString()};
  }
  CrewOptions options() const {
    CrewOptions o;
    // The crew measures its limits on the test's own clock, so a timeout happens only when a test
    // advances it.
    o.clock = clock_;
    o.markCardUnhealthy = markCard();
    return o;
  }
  // Returns the task without awaiting it, so a test can move the clock, cancel or let a held load
  // go while the start is still pending. The 330 s are the limit for the model load.
  QCoro::Task<std::shared_ptr<DesktopCrew>> starting(int pieces, LaneEntry entry = desktopPieceWorker,
                                                     std::shared_ptr<async::AsyncGate> cancelled = nullptr) {
    return DesktopCrew::start(setup(pieces), std::move(cancelled), std::move(entry), 330s, options());
  }
  // Only for starts that finish by themselves: it waits here, so nothing could advance the clock
  // or release a held load meanwhile.
  std::shared_ptr<DesktopCrew> start(int pieces, LaneEntry entry = desktopPieceWorker) {
    return await(starting(pieces, std::move(entry)));
  }
  DesktopEngineChoice choice(int pieces, bool gpu = false) const {
    return {EngineModel::large, gpu, gpu ? QStringLiteral("Card A") : QString(), gpu ? 0 : -1, gpu ? 0 : -1,
            pieces, 0, 0, false, QStringLiteral("test")};
  }
  // Starts the way a book run does: from a saved choice, cancelled through `token_` instead of a
  // gate.
  QCoro::Task<std::shared_ptr<DesktopCrew>> forBook(const DesktopEngineChoice& c) {
    return DesktopCrew::forBook(c, token_, QStringLiteral("en"), modelPath(), clock_, markCard());
  }
  // The failure a start ends with.
  CrewStartFailure failureOf(QCoro::Task<std::shared_ptr<DesktopCrew>>&& task) {
    try {
      await(std::move(task));
    } catch (const CrewStartFailure& failure) {
      return failure;
    }
    // Reached only if the start succeeded. The blank failure lets the caller's comparisons fail in
    // the normal way after this message.
    ADD_FAILURE() << "the crew started";
    return {QString(), QString(), false};
  }
  // Just a path for most tests, as the fake needs no file there; the test of failed starts writes
  // one because its size is logged.
  QString modelPath() const { return dir_.filePath(QStringLiteral("ggml-large-v3.bin")); }

  // The command travels as the first sample. The second field is the piece's offset, so words of
  // chunk 2 come back starting at 2000.
  static PieceRequest request(int chunk, Command command = words, qint64 progress = 0) {
    return {chunk, chunk * 1000, {static_cast<float>(command), 0.0f}, progress, false, 0, 0};
  }
  static PieceAnswer answerOf(const async::Promise<PieceAnswer>& promise) { return await(promise.wait()); }
  // A crew with the default options, awaited in one expression as a caller
  // writes it, a piece sent to each lane, and a close while they run.
  static QCoro::Task<void> startSendAndClose(CrewSetup setup) {
    // `setup` is taken by value, so it lives in the coroutine's frame across the suspensions.
    const auto crew = co_await DesktopCrew::start(setup, nullptr, desktopPieceWorker, 330s);
    std::vector<async::Promise<PieceAnswer>> answers;
    // The answers are kept but not awaited, so the close below meets pieces that may still be
    // running.
    for (int chunk = 0; chunk < crew->size(); ++chunk) answers.push_back(crew->send(request(chunk)));
    co_await crew->close().wait();
  }
  static void closeNow(const std::shared_ptr<DesktopCrew>& crew) { await(crew->close().wait()); }
  // The lane that began a chunk, from the lanes' own breadcrumbs.
  static QString laneOf(int chunk) {
    // The word after the number keeps chunk 1 from matching the line of chunk 11.
    const QString begin = "chunk " + QString::number(chunk) + " begin ";
    for (const QString& line : FakeBridge::lines("crumbs")) {
      // The lane stands in brackets at the end of the line: the part after " (" is "worker 0)",
      // and dropping the last character leaves "worker 0".
      if (line.startsWith(begin)) return line.section(QStringLiteral(" ("), 1).chopped(1);
    }
    return QStringLiteral("(none)");
  }

  // Shared, because the crew holds the same clock that the test advances.
  const std::shared_ptr<clock::ManualClock> clock_ = std::make_shared<clock::ManualClock>(1'000'000);
  TranscribeCancelToken token_;
};

TEST_F(CrewTest, TheLeadLoadsOnceAndEveryLaneDecodesOnItsOwnState) {
  FakeBridge::setText("words", QStringLiteral("hello"));
  const auto crew = start(3);
  EXPECT_EQ(crew->size(), 3);
  EXPECT_EQ(crew->capacity(), 3);
  EXPECT_FALSE(crew->dead());
  // One load but three states: the followers decode on the lead's context, each with a state of
  // its own.
  EXPECT_EQ(FakeBridge::get("loads"), 1);
  EXPECT_EQ(FakeBridge::get("statesMade"), 3);
  EXPECT_EQ(FakeBridge::lines("threadNames"), (QStringList{"piece lane 0", "piece lane 1", "piece lane 2"}));
  // On the processor nothing is measured: a state's size stays 0 and the free memory stays -1,
  // meaning unknown.
  EXPECT_EQ(crew->stateBytes(), (std::vector<qint64>{0, 0, 0}));
  EXPECT_EQ(crew->lastFreeBytes(), -1);

  std::vector<async::Promise<PieceAnswer>> answers;
  for (int chunk = 0; chunk < 3; ++chunk) answers.push_back(crew->send(request(chunk)));
  for (int chunk = 0; chunk < 3; ++chunk) {
    // Tickets count sends from 1, so chunk 2 gets ticket 3, and its word runs from 2000 to 2080.
    EXPECT_EQ(answerOf(answers[chunk]),
              (PieceAnswer{chunk, {{QStringLiteral("hello"), chunk * 1000, chunk * 1000 + 80, 0.5}}, std::nullopt,
                           chunk + 1}));
  }
  EXPECT_GE(FakeBridge::get("maxRunning"), 1);
  // Degrading lowers the capacity to one piece at a time; the other lanes are not closed by it.
  EXPECT_TRUE(crew->degrade());
  EXPECT_EQ(crew->capacity(), 1);

  const auto closing = crew->close();
  EXPECT_TRUE(crew->close() == closing) << "a second close is the same close";
  // The crew counts as empty as soon as close is called, before the lanes have really ended.
  EXPECT_EQ(crew->size(), 0);
  await(closing.wait());
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
  EXPECT_EQ(FakeBridge::get("statesLive"), 0);
  EXPECT_EQ(FakeBridge::get("freeRefused"), 0);
  EXPECT_EQ(FakeBridge::get("stateFreeRefused"), 0);
}

// The crew holds its clock as long as it lives and gives it back once: one
// release too many freed the shared system clock under its other holders and
// corrupted the heap at the program's exit.
TEST_F(CrewTest, ACrewOnTheDefaultOptionsGivesItsClockBackExactlyOnce) {
  const std::shared_ptr<clock::Clock> systemClock = clock::systemClock();
  // Taken while the test holds its own reference; the count must come back to exactly this number.
  // A lower one would mean a release too many, a higher one a reference that was kept.
  const long before = systemClock.use_count();
  await(startSendAndClose(setup(4)));
  // Lets queued callbacks run out first, since one that still held the clock would distort the
  // count.
  drainEvents();
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
  EXPECT_EQ(FakeBridge::get("statesLive"), 0);
  EXPECT_EQ(systemClock.use_count(), before);
}

TEST_F(CrewTest, APieceGoesToTheLaneWithTheFewestOpenTheEarlierOnATie) {
  ProgressBlock cells;
  const auto crew = start(3);
  std::vector<qint64> held;
  // Keeps a lane occupied: the piece runs until its own cell is cancelled or the bridge is
  // released, so the number of open pieces per lane is known.
  auto busy = [&](int chunk) {
    held.push_back(cells.create());
    return crew->send(request(chunk, untilCancelled, held.back()));
  };
  const auto a = busy(1);  // lane 0
  const auto b = busy(2);  // lane 1
  const auto c = busy(3);  // lane 2
  // All three pieces must be inside the bridge before one is cancelled, or the counts below would
  // not start from 1, 1, 1.
  ASSERT_TRUE(FakeBridge::waitFor("piecesWaiting", 3));
  cells.cancel(held[2]);
  EXPECT_EQ(answerOf(c).error, QStringLiteral("aborted"));
  const auto d = busy(4);  // open 1, 1, 0: the third lane
  const auto e = busy(5);  // open 1, 1, 1: the first
  const auto f = busy(6);  // open 2, 1, 1: the second
  // Lets the remaining held pieces finish together; without it the awaits below would never
  // return.
  FakeBridge::release();
  for (const auto& answer : {a, b, d, e, f}) answerOf(answer);
  EXPECT_EQ(laneOf(1), "worker 0");
  EXPECT_EQ(laneOf(2), "worker 1");
  EXPECT_EQ(laneOf(3), "worker 2");
  EXPECT_EQ(laneOf(4), "worker 2");
  EXPECT_EQ(laneOf(5), "worker 0");
  EXPECT_EQ(laneOf(6), "worker 1");
  // With the lanes idle, an ordinary send would pick lane 0 on the tie; this one goes to the lane
  // added last.
  const auto newest = crew->sendToNewest(request(7));
  answerOf(newest);
  EXPECT_EQ(laneOf(7), "worker 2");
  closeNow(crew);
  // Freed after the close, because until then a lane could still read a cell through its address.
  for (const qint64 cell : held) cells.free(cell);
}

TEST_F(CrewTest, SendingAfterCloseOrOnADeadCrewFailsAtOnceWithAFreshTicket) {
  const auto crew = start(1);
  EXPECT_EQ(answerOf(crew->send(request(1))).ticket, 1);
  closeNow(crew);
  const auto late = crew->send(request(2));
  EXPECT_TRUE(late.isCompleted());
  // The answer is there without any waiting. The ticket still moves on to 2, so a refused piece
  // never shares a number with an earlier one.
  EXPECT_EQ(late.value(), (PieceAnswer{2, {}, kGone, 2}));
  EXPECT_EQ(crew->sendToNewest(request(3)).value(), (PieceAnswer{3, {}, kGone, 3}));
  EXPECT_EQ(crew->capacity(), 0);
  EXPECT_TRUE(crew->dead());
}

TEST_F(CrewTest, AnEngineErrorCostsOneOfThreeLanesButTheLastLaneIsRenewed) {
  const auto crew = start(3);
  // With three idle lanes the piece goes to lane 0, so the lane that loses its state is the lead,
  // which owns the model.
  EXPECT_EQ(answerOf(crew->send(request(1, engineThrows))).error, QStringLiteral("the engine threw"));
  // Polled, because the answer with the error can arrive before the crew has taken the lane out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return crew->size() == 2; }, 20000));
  EXPECT_TRUE(hasCrumb("transcribe: piece lane 0 has no state; 2 left"));
  EXPECT_EQ(answerOf(crew->send(request(2))).error, std::nullopt) << "the others go on";
  closeNow(crew);
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0) << "the lead without a state still frees the model";
  EXPECT_EQ(FakeBridge::get("statesLive"), 0);
}

TEST_F(CrewTest, TheLastLaneIsRenewedAfterEveryEngineErrorUntilARenewalFails) {
  const auto crew = start(1);
  for (int round = 1; round <= 2; ++round) {
    EXPECT_EQ(answerOf(crew->send(request(round, engineThrows))).error, QStringLiteral("the engine threw"));
    EXPECT_EQ(crew->size(), 1) << "a renewing lane stays usable";
    // A piece sent meanwhile waits behind the renewal and gets the new state.
    EXPECT_EQ(answerOf(crew->send(request(10 + round))).error, std::nullopt) << round;
  }
  EXPECT_TRUE(hasCrumb("transcribe: the engine threw on piece lane 0; it starts a new state"));
  // Allows exactly as many states as were already made, so the next renewal is refused.
  FakeBridge::set("statesAllowed", FakeBridge::get("statesMade"));
  answerOf(crew->send(request(3, engineThrows)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return crew->dead(); }, 20000));
  EXPECT_TRUE(hasCrumb("transcribe: piece lane 0 has no state; 0 left"));
  // Ticket 6 because five pieces went before it: chunks 1, 11, 2, 12 and 3.
  EXPECT_EQ(answerOf(crew->send(request(4))), (PieceAnswer{4, {}, kGone, 6}));
  int dead = 0;
  // Runs inside the call, since the crew is already dead; that is why the count can be checked on
  // the next line.
  crew->whenDead([&] { ++dead; });
  EXPECT_EQ(dead, 1) << "registered on a dead crew: at once";
  EXPECT_TRUE(hasCrumb("transcribe: no piece lane is left"));
  crew->whenDead([&] { ++dead; });
  EXPECT_EQ(dead, 1) << "never twice";
  closeNow(crew);
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
}

TEST_F(CrewTest, ALostLeadLeavesTheFollowersWorkingAndAJanitorFreesWhatItLeft) {
  ProgressBlock cells;
  const auto crew = start(3, killableAtKillChunk);
  const auto killed = crew->send(request(kKillChunk));  // the idle lead
  EXPECT_EQ(answerOf(killed), (PieceAnswer{kKillChunk, {}, kGone, 1}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return crew->size() == 2; }, 20000));
  EXPECT_TRUE(hasCrumb("transcribe: piece lane 0 stopped (isolate_error error=killed); 2 left"));
  EXPECT_EQ(answerOf(crew->send(request(1))).error, std::nullopt) << "the followers decode on the loaded model";

  const qint64 cell = cells.create();
  // Lanes 1 and 2 are both idle, so the tie gives this piece to lane 1. The kill piece that
  // follows then finds lane 2 less busy and ends that one.
  const auto busy = crew->send(request(2, untilCancelled, cell));  // lane 1
  EXPECT_EQ(answerOf(crew->send(request(kKillChunk))).error, kGone);  // lane 2
  ASSERT_TRUE(QTest::qWaitFor([&] { return crew->size() == 1; }, 20000));
  cells.cancel(cell);
  answerOf(busy);
  // Two lanes were lost but one line is logged, and it describes the first loss: lane 0 with one
  // piece open and two lanes left.
  EXPECT_EQ(logTexts(QStringLiteral("TranscriptionWorkerExited")),
            QStringList{"model=ggml-large-v3 kind=isolate_error error=killed lane=0 piecesOpen=1 left=2"})
      << "once per crew";

  closeNow(crew);
  EXPECT_TRUE(hasCrumb("transcribe: the lead piece lane is gone; a janitor frees its model"));
  // The two states belong to the killed lanes 0 and 2; lane 1 closes normally and frees its own.
  EXPECT_TRUE(FakeBridge::lines("crumbs").contains("janitor frees 2 states"));
  EXPECT_EQ(FakeBridge::get("statesLive"), 0);
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
  EXPECT_EQ(FakeBridge::get("freeRefused"), 0);
  cells.free(cell);
}

TEST_F(CrewTest, ALeadStuckInANativeCallHoldsTheCloseOnlyForItsLimit) {
  const auto crew = start(1);
  const auto stuck = crew->send(request(1, neverReturns));
  // Makes sure the lead is already in the native call; a close that came earlier would meet an
  // idle lane.
  ASSERT_TRUE(FakeBridge::waitFor("piecesWaiting", 1));
  const auto closing = crew->close();
  // Lets the close begin its wait before time moves, so that the whole advance counts towards its
  // limit.
  drainEvents();
  // 14.7 s is just short of the limit, and the 300 ms further down bring the total to 15 s, where
  // the close gives up.
  clock_->advance(14700ms);
  drainEvents();
  EXPECT_FALSE(closing.isCompleted());
  clock_->advance(300ms);
  await(closing.wait());
  EXPECT_TRUE(hasCrumb("transcribe: the lead piece lane did not stop; the model stays loaded"));
  // The caller gets its answer although the native call is still running, so nobody waits for ever
  // on a stuck lane.
  EXPECT_EQ(answerOf(stuck), (PieceAnswer{1, {}, kGone, 1}));
  EXPECT_EQ(FakeBridge::get("contextsLive"), 1) << "nothing is freed under the running call";

  FakeBridge::release();  // the call returns; the lead then does what it was told
  ASSERT_TRUE(QTest::qWaitFor([] { return worker::Worker::running() == 0; }, 20000));
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
  EXPECT_EQ(FakeBridge::get("statesLive"), 0);
  EXPECT_EQ(FakeBridge::get("freeRefused"), 0);
}

TEST_F(CrewTest, AFollowerThatDoesNotStopKeepsTheModelLoaded) {
  ProgressBlock cells;
  const auto crew = start(2);
  const qint64 cell = cells.create();
  // Cancelled below so that the lead is idle and can close; only the follower is left hanging.
  const auto first = crew->send(request(1, untilCancelled, cell));  // lane 0
  const auto stuck = crew->send(request(2, neverReturns));         // lane 1
  ASSERT_TRUE(FakeBridge::waitFor("piecesWaiting", 2));
  cells.cancel(cell);
  answerOf(first);
  const auto closing = crew->close();
  drainEvents();
  clock_->advance(15s);
  await(closing.wait());
  EXPECT_TRUE(hasCrumb("transcribe: piece lane 1 did not stop; the model stays loaded"));
  EXPECT_EQ(FakeBridge::get("contextsLive"), 1);
  // The one state alive is that of lane 1, which is still inside its call.
  EXPECT_EQ(FakeBridge::get("statesLive"), 1) << "the lead freed only its own state";
  FakeBridge::release();
  ASSERT_TRUE(QTest::qWaitFor([] { return worker::Worker::running() == 0; }, 20000));
  // Once released, the follower frees its own state. The model stays, because the close had
  // already decided to leave it loaded.
  EXPECT_EQ(FakeBridge::get("statesLive"), 0);
  EXPECT_EQ(FakeBridge::get("contextsLive"), 1) << "never freed under a lane that might still use it";
  EXPECT_EQ(FakeBridge::get("freeRefused"), 0);
  cells.free(cell);
}

TEST_F(CrewTest, ACancelDuringTheLoadLeavesAStaleLeadThatTheNextStartWaitsFor) {
  // In this mode a load blocks inside the bridge until the mode is changed, which gives the test
  // time to cancel.
  FakeBridge::set("loadMode", 2);
  auto first = forBook(choice(1));
  ASSERT_TRUE(FakeBridge::waitFor("loadsWaiting", 1));
  token_.cancel();
  const CrewStartFailure failure = failureOf(std::move(first));
  EXPECT_EQ(failure.code, "cancelled");
  EXPECT_EQ(failure.message, "cancelled while the model loads");
  // A cancelled load is stale, not hung: it may still end by itself, so the next start waits for
  // it.
  EXPECT_FALSE(failure.hung);
  EXPECT_TRUE(hasCrumb("transcribe: cancelled while the model loads; the lead frees its model when its load ends"));

  auto second = starting(1);
  drainEvents();
  // The count is still that of the first lead, so the second start has not begun a lead of its own
  // yet.
  EXPECT_EQ(FakeBridge::get("backendsLoads"), 1) << "no second lead beside the first one's load";
  // Lets the held load return. The stale lead frees its model, and only then does the second start
  // load, which leaves one context alive below.
  FakeBridge::set("loadMode", 0);
  const auto crew = await(std::move(second));
  EXPECT_EQ(crew->size(), 1);
  EXPECT_EQ(FakeBridge::get("contextsLive"), 1) << "the stale lead freed its model";
  closeNow(crew);
  EXPECT_TRUE(logTexts(QStringLiteral("TranscriptionEngineStartFailed")).isEmpty()) << "a cancel is no failure";
}

TEST_F(CrewTest, AStaleLoadThatOverstaysMakesTheNextStartLoadBesideIt) {
  FakeBridge::set("loadMode", 2);
  const async::Promise<std::monostate> cancelled;
  auto first = DesktopCrew::start(setup(1, true), cancelled.gate(), desktopPieceWorker, 330s, options());
  ASSERT_TRUE(FakeBridge::waitFor("loadsWaiting", 1));
  drainEvents();
  clock_->advance(30s);  // the lead's load so far; 300 s of its limit are left
  cancelled.complete({});
  EXPECT_EQ(failureOf(std::move(first)).code, "cancelled");

  // A start with a shorter limit than the stale load's rest.
  auto second = DesktopCrew::start(setup(1), nullptr, desktopPieceWorker, 200s, options());
  drainEvents();
  // The stale load has now taken 30 + 200.3 = 230.3 s of its 330 s. The second start's waiting
  // limit of 200 s is over, so it goes ahead.
  clock_->advance(200300ms);  // the limit is seen at the tick that reaches it
  ASSERT_TRUE(FakeBridge::waitFor("loadsWaiting", 2));
  EXPECT_TRUE(hasCrumb(
      "transcribe: an earlier model load did not end within this start's limit; this one loads beside it"));
  drainEvents();
  // 99.7 s of the stale load's limit were left, so 100 s pass it. The second load has used only
  // half of its own 200 s and can still succeed.
  clock_->advance(100s);  // the rest of the stale load's limit
  drainEvents();
  EXPECT_TRUE(hasCrumb("transcribe: a model load left after a cancel did not end within its limit"));
  // The mark comes from the first start: only that one was set up with a card.
  EXPECT_TRUE(engine_->gpuUnhealthy(QStringLiteral("Card A")));
  FakeBridge::set("loadMode", 0);
  closeNow(await(std::move(second)));
}

TEST_F(CrewTest, ALoadBeyondItsLimitFailsHungAndMarksTheCard) {
  FakeBridge::set("loadMode", 2);
  auto task = forBook(choice(1, true));
  ASSERT_TRUE(FakeBridge::waitFor("loadsWaiting", 1));
  drainEvents();
  // Reaching the limit exactly is enough; the load need not go beyond it.
  clock_->advance(330s);
  const CrewStartFailure failure = failureOf(std::move(task));
  EXPECT_EQ(failure.code, "TranscriptionEngineStartFailed");
  EXPECT_EQ(failure.message, "the model did not load within 330 s");
  EXPECT_TRUE(failure.hung);
  EXPECT_EQ(logTexts(QStringLiteral("TranscriptionEngineStartFailed")),
            QStringList{"model=large error=the model did not load within 330 s"});
  EXPECT_TRUE(engine_->gpuUnhealthy(QStringLiteral("Card A")));

  auto next = starting(1);
  // Two loads held at once prove that the new start went ahead. Unlike a cancelled load, one that
  // ran out of time is given up.
  ASSERT_TRUE(FakeBridge::waitFor("loadsWaiting", 2)) << "a hung load is not waited for";
  FakeBridge::set("loadMode", 0);
  closeNow(await(std::move(next)));
}

TEST_F(CrewTest, SleepDuringTheLoadDoesNotCountTowardsItsLimit) {
  FakeBridge::set("loadMode", 2);
  auto task = starting(1);
  ASSERT_TRUE(FakeBridge::waitFor("loadsWaiting", 1));
  drainEvents();
  clock_->advance(200s);
  // Time awake adds up to 200 s + 1 ms + 120 s, about 320 s. With the ten minutes of sleep it
  // would be 920 s and the start would have failed.
  clock_->sleep(10min);
  clock_->advance(1ms);
  clock_->advance(120s);
  drainEvents();
  EXPECT_FALSE(task.isReady()) << "320 s awake of 330";
  FakeBridge::set("loadMode", 0);
  const auto crew = await(std::move(task));
  EXPECT_EQ(crew->size(), 1);
  // The reported load time leaves the sleep out too. The range allows for the clock being read a
  // little before or after a step.
  EXPECT_LT(crew->leadLoadTime(), 330s);
  EXPECT_GE(crew->leadLoadTime(), 319s);
  closeNow(crew);
}

TEST_F(CrewTest, AFailedStartSaysWhyUnderItsCode) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    QString code;
    QString message;
    QString signal;
    // False where no library could be opened, so that the bridge's counters are not asked
    // afterwards.
    bool bridge = true;
  };
  QTemporaryDir empty;
  QFile model(modelPath());
  ASSERT_TRUE(model.open(QIODevice::WriteOnly));
  // A real file of a known size, because the log lines for a failed load report it as
  // sizeBytes=1234.
  model.write(QByteArray(1234, 'x'));
  model.close();
  const QString approx = QString::number(engineModelSpec(EngineModel::large).nominalMiB);
  const Case cases[] = {
      {"no library", [&] { VarnoletFfi::setSearchFolder(empty.path()); }, "TranscriptionWorkerExited",
       "isolate_error error=Cannot load libvarnolet.so: ", "model=large error=isolate_error error=Cannot load", false},
      {"no export", [] { FakeBridge::use(FakeBridge::partialFolder()); }, "TranscriptionWorkerExited",
       "isolate_error error=The bridge library lacks vn_whisper_init_shared",
       "model=large error=isolate_error error=The bridge library lacks"},
      {"null load", [] { FakeBridge::set("loadMode", 1); }, "TranscriptionModelLoadFailed",
       "model load failed — file corrupt or unsupported",
       "model=large approxMb=" + approx + " sizeBytes=1234 error=model load failed — file corrupt or unsupported"},
      {"null state", [] { FakeBridge::set("statesAllowed", 0); }, "TranscriptionModelLoadFailed",
       "the engine state did not start",
       "model=large approxMb=" + approx + " sizeBytes=1234 error=the engine state did not start"},
  };
  for (const Case& c : cases) {
    // A new log for each case, so the single line expected below cannot come from the case before.
    freshLog(QStringLiteral("support-") + c.what);
    // Brings the bridge back before the next arrangement; otherwise the missing library or export
    // of one case would carry over to the next.
    FakeBridge::use();
    c.arrange();
    // Asks for a card on purpose: only then could a failed start wrongly mark "Card A" as
    // unhealthy.
    const CrewStartFailure failure = failureOf(forBook(choice(2, true)));
    EXPECT_EQ(failure.code, c.code) << c.what;
    // Compared by its beginning, as the text of the first case ends with details from the system's
    // loader.
    EXPECT_TRUE(failure.message.startsWith(c.message)) << c.what << ": " << failure.message.toStdString();
    EXPECT_FALSE(failure.hung) << c.what;
    const QStringList lines = logTexts(c.code);
    ASSERT_EQ(lines.size(), 1) << c.what;
    EXPECT_TRUE(lines[0].startsWith(c.signal)) << c.what << ": " << lines[0].toStdString();
    EXPECT_FALSE(engine_->gpuUnhealthy(QStringLiteral("Card A"))) << c.what << ": the engine did start";
    // The failed lead has to be gone before the next case changes the bridge under it.
    ASSERT_TRUE(QTest::qWaitFor([] { return worker::Worker::running() == 0; }, 20000)) << c.what;
    if (c.bridge) {
      EXPECT_EQ(FakeBridge::get("contextsLive"), 0) << c.what;
    }
  }
}

TEST_F(CrewTest, ALeadWhosePortComesLateIsClosedWhenItArrives) {
  // Shared with the lane's thread, which may still be waiting on the latch after this function's
  // own variables have moved on.
  auto late = std::make_shared<std::latch>(1);
  auto task = starting(1, [late](const CrewWorkerInit& init) {
    // Blocks the worker before it has handed over any port, so the crew has nothing yet through
    // which it could close the lead.
    late->wait();
    desktopPieceWorker(init);
  });
  clock_->advance(120s);
  drainEvents();
  // The limit has passed, but the start does not report it while the lead could still come up and
  // load a model nobody owns.
  EXPECT_FALSE(task.isReady()) << "it waits for the lead to end";
  late->count_down();
  const CrewStartFailure failure = failureOf(std::move(task));
  EXPECT_EQ(failure.code, "TranscriptionEngineStartFailed");
  // The late arrival does not rescue the start; the failure is still the limit that was passed.
  EXPECT_EQ(failure.message, "the engine did not start within 120 s");
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0) << "closed with its model freed";
  EXPECT_TRUE(FakeBridge::lines("crumbs").contains("worker 0 close"));
}

TEST_F(CrewTest, AFollowerWhoseHelloComesLateIsLeftOutAndClosed) {
  // The first state, the lead's, is made normally; from the second on the call blocks. The lead is
  // therefore ready while its first follower hangs.
  FakeBridge::set("holdStatesFrom", 1);
  auto task = starting(3);
  ASSERT_TRUE(FakeBridge::waitFor("stateCalls", 2));
  ASSERT_TRUE(FakeBridge::waitFor("statesWaiting", 1));
  drainEvents();
  clock_->advance(120s);
  const auto crew = await(std::move(task));
  EXPECT_EQ(crew->size(), 1);
  // The breadcrumb counts from 1 here, so "piece 2" is the lane with index 1.
  EXPECT_TRUE(hasCrumb("transcribe: piece 2 did not start (timeout)"));
  // One load of the backends by the lead and one by the hanging follower: the third lane was never
  // started.
  EXPECT_EQ(FakeBridge::get("backendsLoads"), 2) << "no third lane after a hung one";
  FakeBridge::release();
  // Released, the late follower finds that the crew went on without it and ends; the one worker
  // left is the lead.
  ASSERT_TRUE(QTest::qWaitFor([] { return worker::Worker::running() == 1; }, 20000)) << "the late follower closed";
  EXPECT_EQ(FakeBridge::get("statesLive"), 1);
  closeNow(crew);
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
}

TEST_F(CrewTest, AFollowerWithoutAStateEndsTheAddingOfLanes) {
  // Enough for the lead and one follower. The third lane gets none, and the start still succeeds
  // with two.
  FakeBridge::set("statesAllowed", 2);
  const auto crew = start(4);
  EXPECT_EQ(crew->size(), 2);
  EXPECT_TRUE(hasCrumb("transcribe: piece 3 did not start (the engine state did not start)"));
  // A later attempt fails just as the start's did, without harm to the two working lanes.
  EXPECT_EQ(await(crew->addLane()), LaneJoin::failed);
  closeNow(crew);
  EXPECT_EQ(await(crew->addLane()), LaneJoin::failed) << "not while closing";
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
}

TEST_F(CrewTest, CardMemoryDecidesTheFollowersOfABookRun) {
  FakeBridge::setText("devices", QStringLiteral("Card A"));
  FakeBridge::set("gpuTotal", 16 * kGiB);
  FakeBridge::set("stateBytes", kGiB);
  // The lead's state takes 1 GiB of this and leaves 2 GiB + 600 MiB, room for two more states of 1
  // GiB. That makes three lanes although four were saved.
  FakeBridge::set("gpuFree", 3 * kGiB + 600 * kMiB);  // 2.6 GiB after the lead's state
  DesktopEngineChoice saved = choice(4, true);
  // The size of a state as saved with the choice, known before any follower has been measured.
  saved.stateBytes = kGiB;
  auto crew = await(forBook(saved));
  EXPECT_EQ(crew->size(), 3) << "min(4, 2 + 1) lanes";
  EXPECT_EQ(crew->stateBytes(), (std::vector<qint64>{kGiB, kGiB, kGiB}));
  // What remains after three states: 3 GiB + 600 MiB less 3 GiB.
  EXPECT_EQ(crew->lastFreeBytes(), 600 * kMiB);
  EXPECT_TRUE(hasCrumb("transcribe: 3 pieces (saved 4) on Card A"));
  closeNow(crew);

  // With nothing to measure, a run on the card does not risk followers and keeps to the lead
  // alone.
  FakeBridge::reset();  // no card the lanes can measure
  crew = await(forBook(choice(4, true)));
  EXPECT_EQ(crew->size(), 1);
  closeNow(crew);

  // The memory rule belongs to the card: the same unmeasurable setting gives a processor run all
  // three saved lanes.
  crew = await(forBook(choice(3)));
  EXPECT_EQ(crew->size(), 3) << "on the processor, without a memory check";
  EXPECT_TRUE(hasCrumb("transcribe: 3 pieces (saved 3) on the processor"));
  closeNow(crew);
}

}  // namespace
}  // namespace vn::whisper::test
