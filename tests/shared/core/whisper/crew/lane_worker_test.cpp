// The lane worker on a thread of its own over the fake bridge: start-up as
// lead, follower and janitor, pieces, engine errors and renewals, and close.
#include "shared/core/util/worker/worker.h"
#include "shared/core/whisper/crew/desktop_piece_worker.h"
#include "shared/core/whisper/engine_threads.h"
#include "tests/shared/core/whisper/crew/crew_test_support.h"
#include "tests/shared/core/whisper/crew/worker_harness.h"

namespace vn::whisper::test {
namespace {

// A 64-bit type, because 8 * kGiB and 16 * kGiB do not fit in a 32-bit int.
constexpr qint64 kGiB = 1073741824;

// The crew's side of one lane, by hand.
class LaneHarness : public WorkerHarness<LaneInput, LaneOutput> {
 public:
  // The index picks the role: 0 is the lead, which loads the context itself; above 0 is a
  // follower, which is lent one through contextAddr; -1 is the janitor. It also ends up in the
  // thread's name, which the bridge records.
  explicit LaneHarness(CrewSetup setup, qint64 contextAddr = 0, int index = 0)
      : WorkerHarness(QStringLiteral("piece lane ") + QString::number(index),
                      [setup, contextAddr, index](worker::MessagePort<LaneOutput> reply) {
                        desktopPieceWorker({setup, std::move(reply), contextAddr, index});
                      }) {}

  CrewHello hello() { return nextAs<CrewHello>({}); }
  // No test expects chunk -99 or this text, so the placeholder cannot be mistaken for the answer a
  // test compares with.
  PieceAnswer answer() { return nextAs<PieceAnswer>({-99, {}, QStringLiteral("(not an answer)"), 0}); }
  qint64 state() { return nextAs<CrewState>({-99}).stateAddr; }
};

// A CPU setup with no device chosen (-1). With threads left at 0, and none in the request either,
// the lane falls back to engineThreadCount.
CrewSetup cpuSetup(int threads = 0) {
  return {QStringLiteral("/models/ggml-tiny.bin"), QStringLiteral("en"), false, -1, false, 1, threads, QString()};
}

// The audio is two samples, and the first one commands the fake: 0 answers with the words, 1 makes
// the engine throw, 4 gives the "bad audio" error. The answer carries chunk * 10 back, so piece 3
// is expected to return 30.
PieceRequest piece(int chunk, float command = 0, int startMs = 0, int threads = 0) {
  return {chunk, startMs, {command, 0.0f}, 0, false, chunk * 10, threads};
}

class LaneWorkerTest : public CrewFixture {};

TEST_F(LaneWorkerTest, TheLeadLoadsAnswersWordsAndFreesAllAtClose) {
  // The bar separates words. The blank marker is dropped and the space around "hello" trimmed,
  // while "[Music]" stays. The fake spaces words 100 ms apart and makes each 80 ms long, so the
  // third keeps its place at 200 ms; with the piece starting at 60000 it runs from 60200 to 60280.
  // The closing crumb still counts 3 words, as it is taken before the blank one is dropped.
  FakeBridge::setText("words", QStringLiteral(" hello |[BLANK_AUDIO]|[Music]"));
  LaneHarness lane(cpuSetup());
  const CrewHello hello = lane.hello();
  EXPECT_NE(hello.contextAddr, 0);
  EXPECT_NE(hello.stateAddr, 0);
  // Free memory is not measured on the CPU, and -1 says so.
  EXPECT_EQ(hello.freeBefore, -1);
  EXPECT_EQ(hello.freeAfter, -1);
  EXPECT_EQ(FakeBridge::get("lastVulkan"), 0);
  EXPECT_EQ(FakeBridge::get("lastVkDevice"), -1);
  EXPECT_EQ(FakeBridge::get("lastGpuDevice"), 0);
  EXPECT_EQ(FakeBridge::lines("threadNames"), QStringList{"piece lane 0"});

  lane.send(piece(3, 0, 60000));
  EXPECT_EQ(lane.answer(), (PieceAnswer{3, {{QStringLiteral("hello"), 60000, 60080, 0.5},
                                            {QStringLiteral("[Music]"), 60200, 60280, 0.5}},
                                        std::nullopt, 30}));
  EXPECT_EQ(FakeBridge::text("lastLanguage"), "en");
  EXPECT_EQ(FakeBridge::get("lastThreads"), engineThreadCount(false));
  EXPECT_EQ(FakeBridge::get("resultsFreed"), 1);

  // The flag asks for the context to be freed, and the list names further states to free. The
  // lane's own state goes in either case, so an empty list still leaves none live here.
  lane.send(CrewClose{true, {}});
  EXPECT_TRUE(lane.waitForEnd());
  EXPECT_EQ(FakeBridge::get("statesLive"), 0);
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
  EXPECT_EQ(FakeBridge::get("freeRefused"), 0);
  EXPECT_EQ(FakeBridge::lines("crumbs"),
            (QStringList{"worker 0 init model=/models/ggml-tiny.bin gpu=false gpuDevice=-1 dtw=false",
                         "chunk 3 begin start=60000ms samples=2 (worker 0)", "chunk 3 end words=3 (worker 0)",
                         "worker 0 close"}));
}

// A count in the request wins over the setup's: 3 against 2 gives 3, and a request with 0 gives 2.
// The last fallback, with both at 0, is checked in the lead's test above.
TEST_F(LaneWorkerTest, ThreadsComeFromTheRequestThenTheSetupThenTheEngine) {
  LaneHarness lane(cpuSetup(2));
  lane.hello();
  lane.send(piece(1, 0, 0, 3));
  lane.answer();
  EXPECT_EQ(FakeBridge::get("lastThreads"), 3);
  lane.send(piece(2));
  lane.answer();
  EXPECT_EQ(FakeBridge::get("lastThreads"), 2);
  lane.send(CrewClose{true, {}});
  EXPECT_TRUE(lane.waitForEnd());
}

TEST_F(LaneWorkerTest, TheEngineThrowingCostsTheStateUntilARenewal) {
  LaneHarness lane(cpuSetup());
  lane.hello();
  lane.send(piece(1, 1));
  // Messages are read in the order they were sent, so the state report has to be taken before the
  // answer.
  EXPECT_EQ(lane.state(), 0) << "the state is reported gone before the answer";
  EXPECT_EQ(lane.answer(), (PieceAnswer{1, {}, QStringLiteral("the engine threw"), 10}));
  EXPECT_EQ(FakeBridge::get("statesLive"), 0);
  // Without a state the lane stays up and answers each piece with an error, until a renewal gives
  // it a new state.
  lane.send(piece(2));
  EXPECT_EQ(lane.answer(), (PieceAnswer{2, {}, QStringLiteral("no engine state"), 20}));
  lane.send(CrewRenew{});
  EXPECT_NE(lane.state(), 0);
  lane.send(piece(3));
  EXPECT_EQ(lane.answer().error, std::nullopt);

  lane.send(piece(4, 4));
  EXPECT_EQ(lane.answer(), (PieceAnswer{4, {}, QStringLiteral("bad audio"), 40})) << "a bridge error keeps the state";
  EXPECT_EQ(FakeBridge::get("statesLive"), 1);
  // Two states have been made by now, one at the start and one by the renewal. Setting the limit
  // to that number makes the next attempt fail.
  FakeBridge::set("statesAllowed", FakeBridge::get("statesMade"));
  lane.send(piece(5, 1));
  EXPECT_EQ(lane.state(), 0);
  // Takes the answer off the queue, so that the next message read is the renewal's report.
  lane.answer();
  lane.send(CrewRenew{});
  EXPECT_EQ(lane.state(), 0) << "a renewal that fails";
  // A lane left without a state must still close normally and free the context it loaded.
  lane.send(CrewClose{true, {}});
  EXPECT_TRUE(lane.waitForEnd());
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
  const QStringList crumbs = FakeBridge::lines("crumbs");
  EXPECT_TRUE(crumbs.contains("worker 0 state freed after the engine threw"));
  EXPECT_TRUE(crumbs.contains("worker 0 new state=true"));
  EXPECT_TRUE(crumbs.contains("worker 0 new state=false"));
}

// A failed start is reported as text and then the worker ends by itself, so no uncaught error may
// be left behind. The prefix tells the roles apart: init_error from the lead, state_error from a
// follower. A lead frees the context it loaded before it ends, while a follower leaves the one it
// was lent, hence 0 and 1 contexts afterwards.
TEST_F(LaneWorkerTest, FailedStartsSayWhyAndEnd) {
  struct Case {
    const char* what;
    qint64 loadMode;
    qint64 statesAllowed;
    bool follower;
    const char* text;
    qint64 contextsAfter;
  };
  const Case cases[] = {
      {"null load", 1, -1, false, "init_error:model load failed — file corrupt or unsupported", 0},
      {"lead without a state", 0, 0, false, "init_error:the engine state did not start", 0},
      {"follower without a state", 0, 1, true, "state_error:the engine state did not start", 1},
  };
  for (const Case& c : cases) {
    FakeBridge::reset();
    qint64 context = 0;
    VnState* first = nullptr;
    if (c.follower) {
      context = addressOf(VarnoletFfi::initShared(QStringLiteral("m.bin"), false, false, 0));
      first = VarnoletFfi::stateNew(objectAt<VnContext>(context));  // uses the one state allowed
    }
    // Set after the follower's context and first state exist, so that the load mode touches
    // neither, and before the lane is built, so that its start meets both settings.
    FakeBridge::set("loadMode", c.loadMode);
    FakeBridge::set("statesAllowed", c.statesAllowed);
    LaneHarness lane(cpuSetup(), context, c.follower ? 1 : 0);
    EXPECT_EQ(lane.text(), QString::fromUtf8(c.text)) << c.what;
    EXPECT_TRUE(lane.waitForEnd()) << c.what;
    EXPECT_EQ(lane.error(), QString()) << c.what;
    EXPECT_EQ(FakeBridge::get("contextsLive"), c.contextsAfter) << c.what;
    if (c.statesAllowed == 0) {
      EXPECT_TRUE(FakeBridge::lines("crumbs").contains("worker 0 state did not start"));
    }
    VarnoletFfi::stateFree(first);
    VarnoletFfi::free(objectAt<VnContext>(context));
  }
}

// The close asks for everything, with the flag true and another state in the list, yet a follower
// frees its own state and nothing else. The single load counted is the one made by the test
// itself, which therefore has to free what remains.
TEST_F(LaneWorkerTest, AFollowerNeverFreesTheContextNorTheListedStates) {
  VnContext* context = VarnoletFfi::initShared(QStringLiteral("m.bin"), false, false, 0);
  VnState* other = VarnoletFfi::stateNew(context);
  LaneHarness lane(cpuSetup(), addressOf(context), 2);
  const CrewHello hello = lane.hello();
  EXPECT_EQ(hello.contextAddr, addressOf(context));
  EXPECT_EQ(FakeBridge::get("loads"), 1) << "a follower loads nothing";
  lane.send(CrewClose{true, {addressOf(other)}});
  EXPECT_TRUE(lane.waitForEnd());
  EXPECT_EQ(FakeBridge::get("statesLive"), 1);
  EXPECT_EQ(FakeBridge::get("contextsLive"), 1);
  EXPECT_EQ(FakeBridge::lines("freedStates"), QStringList{QString::number(hello.stateAddr)});
  VarnoletFfi::stateFree(other);
  VarnoletFfi::free(context);
}

// The orphan is a state of the lead's context that no lane holds. The lead must free it together
// with its own, or one state would still be live at the end.
TEST_F(LaneWorkerTest, TheLeadFreesTheOrphansItIsGiven) {
  LaneHarness lead(cpuSetup());
  const CrewHello hello = lead.hello();
  VnState* orphan = VarnoletFfi::stateNew(objectAt<VnContext>(hello.contextAddr));
  lead.send(CrewClose{true, {addressOf(orphan)}});
  EXPECT_TRUE(lead.waitForEnd());
  EXPECT_EQ(FakeBridge::get("statesLive"), 0);
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
  EXPECT_EQ(FakeBridge::get("freeRefused"), 0);
}

TEST_F(LaneWorkerTest, TheJanitorFreesOnlyWhatItIsTold) {
  VnContext* context = VarnoletFfi::initShared(QStringLiteral("m.bin"), false, false, 0);
  VnState* a = VarnoletFfi::stateNew(context);
  VnState* b = VarnoletFfi::stateNew(context);
  VnState* c = VarnoletFfi::stateNew(context);
  {
    LaneHarness janitor(cpuSetup(), addressOf(context), -1);
    // The janitor sends no hello, so the test does not wait for one. A piece and a renewal are
    // ignored, and the close is what makes it act.
    janitor.send(piece(1));
    janitor.send(CrewRenew{});
    // With the flag false the context outlives this janitor. Of the three states, a and b go and c
    // remains, which leaves the second janitor one state and the context to free.
    janitor.send(CrewClose{false, {addressOf(a), addressOf(b)}});
    EXPECT_TRUE(janitor.waitForEnd());
    EXPECT_FALSE(janitor.pending()) << "it answers nothing";
  }
  EXPECT_EQ(FakeBridge::get("statesLive"), 1);
  EXPECT_EQ(FakeBridge::get("contextsLive"), 1);
  EXPECT_EQ(FakeBridge::get("loads"), 1);
  EXPECT_EQ(FakeBridge::get("backendsLoads"), 0) << "it loads nothing";
  {
    LaneHarness janitor(cpuSetup(), addressOf(context), -1);
    janitor.send(CrewClose{true, {addressOf(c)}});
    EXPECT_TRUE(janitor.waitForEnd());
  }
  EXPECT_EQ(FakeBridge::get("statesLive"), 0);
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
  EXPECT_EQ(FakeBridge::lines("crumbs"), (QStringList{"janitor frees 2 states", "janitor frees 1 states"}));
}

// The name wins over the ordinal: the setup says 0, but "Card B" is second in the list, so the
// engine gets device 1. The leading space in the setup's name does not prevent the match. Free
// memory is read before and after the state is made, so 8 GiB less a state of 1 GiB gives 7.
TEST_F(LaneWorkerTest, OnTheCardTheLaneFindsItsDeviceByNameAndMeasuresItsState) {
  FakeBridge::setText("devices", QStringLiteral("Card A|Card B"));
  FakeBridge::set("gpuFree", 8 * kGiB);
  FakeBridge::set("gpuTotal", 16 * kGiB);
  FakeBridge::set("stateBytes", kGiB);
  CrewSetup setup = cpuSetup();
  setup.gpu = true;
  setup.gpuOrdinal = 0;
  setup.dtw = true;
  setup.deviceName = QStringLiteral(" Card B");
  LaneHarness lane(setup);
  const CrewHello hello = lane.hello();
  EXPECT_EQ(hello.freeBefore, 8 * kGiB);
  EXPECT_EQ(hello.freeAfter, 7 * kGiB);
  EXPECT_EQ(FakeBridge::get("lastVulkan"), 1);
  EXPECT_EQ(FakeBridge::get("lastVkDevice"), -1);
  EXPECT_EQ(FakeBridge::get("lastGpu"), 1);
  EXPECT_EQ(FakeBridge::get("lastDtw"), 1);
  EXPECT_EQ(FakeBridge::get("lastGpuDevice"), 1);
  lane.send(CrewClose{true, {}});
  EXPECT_TRUE(lane.waitForEnd());
  const QStringList crumbs = FakeBridge::lines("crumbs");
  EXPECT_EQ(crumbs.value(0), "worker 0 init model=/models/ggml-tiny.bin gpu=true gpuDevice=0 dtw=true");
  EXPECT_EQ(crumbs.value(1), "worker 0 on gpuDevice=1 Card B");

  // The first lane has ended by now, so the crumbs read below come from the second one. With no
  // name to match, ordinal 5 is used as it stands and the crumb shows a question mark for the
  // name.
  FakeBridge::reset();
  setup.gpuOrdinal = 5;
  setup.deviceName.clear();
  LaneHarness unknown(setup);
  unknown.hello();
  EXPECT_EQ(FakeBridge::lines("crumbs").value(1), "worker 0 on gpuDevice=5 ?");
  unknown.send(CrewClose{true, {}});
  EXPECT_TRUE(unknown.waitForEnd());
}

// Unlike a failed load, a bridge that cannot be opened is an uncaught error. The lane's port goes
// out before the bridge is needed, so it arrives all the same. Just the start of the text is
// compared, since the rest depends on the system's loader.
TEST_F(LaneWorkerTest, AMissingBridgeEndsTheWorkerWithAnErrorAfterItsPort) {
  QTemporaryDir empty;
  VarnoletFfi::setSearchFolder(empty.path());
  LaneHarness lane(cpuSetup());
  EXPECT_TRUE(lane.waitForEnd());
  EXPECT_TRUE(lane.portArrived());
  EXPECT_TRUE(lane.error().startsWith("Cannot load libvarnolet.so: ")) << lane.error().toStdString();
}

}  // namespace
}  // namespace vn::whisper::test
