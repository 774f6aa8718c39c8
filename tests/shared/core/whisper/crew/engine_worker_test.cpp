// The single engine worker on a thread of its own over the fake bridge, and
// PortLanes over it: start-up, pieces, bridge errors, and close.
#include "shared/core/whisper/crew/desktop_piece_worker.h"
#include "shared/core/whisper/crew/engine_worker.h"
#include "shared/core/whisper/crew/port_lanes.h"
#include "shared/core/whisper/engine_threads.h"
#include "shared/core/whisper/progress_block.h"
#include "tests/shared/core/whisper/crew/crew_test_support.h"
#include "tests/shared/core/whisper/crew/worker_harness.h"

#include <QTemporaryDir>

namespace vn::whisper::test {
namespace {

// The run's side of the worker, by hand.
class EngineHarness : public WorkerHarness<EngineInput, EngineOutput> {
 public:
  // The lambda takes gpu and vk by value because it runs on the worker's thread. The last field,
  // true, asks for DTW, which the load and its breadcrumb show below.
  explicit EngineHarness(bool gpu = false, int vk = -1)
      : WorkerHarness(QStringLiteral("engine worker"), [gpu, vk](worker::MessagePort<EngineOutput> reply) {
          engineWorker({QStringLiteral("/models/ggml-tiny.bin"), std::move(reply), QStringLiteral("en"), gpu, vk, true});
        }) {}

  // The value handed to nextAs has chunk -99 and a text of its own, so it equals no answer these
  // tests expect.
  PieceAnswer answer() { return nextAs<PieceAnswer>({-99, {}, QStringLiteral("(not an answer)"), 0}); }
};

// The first sample is the command that picks the fake's behaviour, and the second only makes the
// piece two samples long. A progress of 0 means no cell.
PieceRequest piece(int chunk, float command = 0, int startMs = 0, qint64 progress = 0) {
  return {chunk, startMs, {command, 0.0f}, progress, true, 7, 3};
}

class EngineWorkerTest : public CrewFixture {};

TEST_F(EngineWorkerTest, LoadsWithItsOwnStateAnswersPiecesAndFreesTheModelAtClose) {
  FakeBridge::setText("words", QStringLiteral(" hello |[BLANK_AUDIO]|[Music]"));
  EngineHarness engine(true, 2);
  engine.send(piece(3, 0, 60000));
  // The fake puts word i at i*100 ms, and the control token in the middle still takes up its
  // place. So [Music] is word 2, at 60000 + 200, not at 60100.
  EXPECT_EQ(engine.answer(), (PieceAnswer{3, {{QStringLiteral("hello"), 60000, 60080, 0.5},
                                              {QStringLiteral("[Music]"), 60200, 60280, 0.5}},
                                          std::nullopt, 0}))
      << "ticket 0";
  EXPECT_EQ(FakeBridge::get("loads"), 1);
  EXPECT_EQ(FakeBridge::get("statesLive"), 0) << "a context with a state of its own";
  EXPECT_EQ(FakeBridge::get("lastVulkan"), 1);
  EXPECT_EQ(FakeBridge::get("lastVkDevice"), 2) << "the back end sees the chosen card only";
  EXPECT_EQ(FakeBridge::get("lastGpuDevice"), 0);
  EXPECT_EQ(FakeBridge::get("lastDtw"), 1);
  EXPECT_EQ(FakeBridge::get("lastThreads"), engineThreadCount(true)) << "the request's count is not used";
  EXPECT_EQ(FakeBridge::get("lastKeepTags"), 1);
  EXPECT_EQ(FakeBridge::text("lastLanguage"), "en");

  engine.send(piece(4, 4));
  EXPECT_EQ(engine.answer(), (PieceAnswer{4, {}, QStringLiteral("bad audio"), 0}));
  // Command 1 stands for an exception inside the engine, which has to arrive as an error text in
  // the answer like any other failure.
  engine.send(piece(5, 1));
  EXPECT_EQ(engine.answer().error, QStringLiteral("the engine threw"));
  engine.send(piece(6));
  EXPECT_EQ(engine.answer().error, std::nullopt) << "the worker keeps its context after an error";
  EXPECT_EQ(FakeBridge::get("loads"), 1);

  // The close follows on the same port, so the worker ending proves that it read past this
  // message.
  engine.send(QStringLiteral("unknown"));
  engine.send(QString::fromUtf8(kEngineClose));
  EXPECT_TRUE(engine.waitForEnd());
  EXPECT_FALSE(engine.pending()) << "an unknown message is ignored";
  // The model is freed on the worker's thread, so this can be read only after waitForEnd.
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
  const QStringList crumbs = FakeBridge::lines("crumbs");
  EXPECT_TRUE(crumbs.contains("worker init model=/models/ggml-tiny.bin gpu=true vk=2 dtw=true"));
  EXPECT_TRUE(crumbs.contains("chunk 3 begin start=60000ms samples=2"));
  // The breadcrumb counts the engine's raw words, 3, while the answer above holds 2 after the
  // control token was dropped.
  EXPECT_TRUE(crumbs.contains("chunk 3 end words=3"));
  EXPECT_TRUE(crumbs.contains("worker close"));
}

TEST_F(EngineWorkerTest, WithoutTheCardTheBackEndIsNotRestricted) {
  EngineHarness engine(false, 2);
  engine.send(piece(1));
  // Waiting for the answer makes sure the load and the piece are over before their recorded values
  // are read.
  engine.answer();
  EXPECT_EQ(FakeBridge::get("lastVulkan"), 0);
  EXPECT_EQ(FakeBridge::get("lastVkDevice"), -1);
  EXPECT_EQ(FakeBridge::get("lastGpu"), 0);
  engine.send(QString::fromUtf8(kEngineClose));
  EXPECT_TRUE(engine.waitForEnd());
}

TEST_F(EngineWorkerTest, AFailedStartSaysWhyAfterItsPortAndEnds) {
  // Load mode 1 makes the fake's load return null. The worker then reports it as a message and
  // ends normally, so error() stays empty; a library that cannot be loaded shows up in error()
  // instead.
  FakeBridge::set("loadMode", 1);
  {
    EngineHarness engine;
    EXPECT_EQ(engine.text(), QString::fromUtf8(kModelLoadFailedText));
    EXPECT_TRUE(engine.waitForEnd());
    EXPECT_TRUE(engine.portArrived());
    EXPECT_EQ(engine.error(), QString());
  }
  QTemporaryDir empty;
  VarnoletFfi::setSearchFolder(empty.path());
  EngineHarness engine;
  EXPECT_TRUE(engine.waitForEnd());
  EXPECT_TRUE(engine.portArrived());
  EXPECT_TRUE(engine.error().startsWith("Cannot load libvarnolet.so: ")) << engine.error().toStdString();
}

TEST_F(EngineWorkerTest, ACloseDuringAPieceFreesTheModelOnlyAfterItsAnswer) {
  ProgressBlock cells;
  const qint64 cell = cells.create();
  EngineHarness engine;
  engine.send(piece(1, 2, 0, cell));
  // The piece must be inside the bridge call before the close is sent, or the close would not
  // arrive during a piece.
  ASSERT_TRUE(FakeBridge::waitFor("piecesWaiting", 1));
  engine.send(QString::fromUtf8(kEngineClose));
  drainEvents();
  // The context has to outlive the running call, which still uses it. Only cancelling the cell
  // lets that call return.
  EXPECT_EQ(FakeBridge::get("contextsLive"), 1);
  cells.cancel(cell);
  EXPECT_EQ(engine.answer(), (PieceAnswer{1, {}, QStringLiteral("aborted"), 0}));
  EXPECT_TRUE(engine.waitForEnd());
  EXPECT_EQ(FakeBridge::get("contextsLive"), 0);
  EXPECT_EQ(FakeBridge::get("freeRefused"), 0);
  // The cell is freed last, once the worker has ended, because the running piece reads its cancel
  // flag.
  cells.free(cell);
}

TEST_F(EngineWorkerTest, PortLanesHandsThePendingPieceToTheRunAndPostsIt) {
  EngineHarness engine;
  // PortLanes is built on the worker's port, which arrives as a message once the worker has
  // started.
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.portArrived(); }, 20000));
  std::vector<async::Promise<PieceAnswer>> pending;
  PortLanes lanes(engine.port(), [&pending](const async::Promise<PieceAnswer>& answer) { pending.push_back(answer); });
  const auto answer = lanes.send(piece(2));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_TRUE(pending[0] == answer) << "the run completes the promise it keeps";
  // The test takes the run's part here: it reads the worker's answer and completes the promise
  // that send returned. No "words" text is set, so the answer has no words.
  pending[0].complete(engine.answer());  // the run's routing of the worker's answer
  EXPECT_EQ(vn::test::await(answer.wait()), (PieceAnswer{2, {}, std::nullopt, 0}));

  EXPECT_EQ(lanes.capacity(), 1);
  // Degrading succeeds although there is nothing to give up: one worker is one lane before and
  // after.
  EXPECT_TRUE(lanes.degrade());
  EXPECT_EQ(lanes.capacity(), 1);
  int dead = 0;
  lanes.whenDead([&dead] { ++dead; });
  EXPECT_EQ(dead, 0) << "the loss of the worker reaches the run through its pending piece";
  engine.send(QString::fromUtf8(kEngineClose));
  EXPECT_TRUE(engine.waitForEnd());
}

}  // namespace
}  // namespace vn::whisper::test
