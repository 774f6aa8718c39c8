// Pieces in flight over lanes and progress cells of the test's own: the
// estimated position, percent clamping, settling once, and waiting out a lane
// that never answers.
#include "shared/core/whisper/crew/piece_lanes.h"
#include "shared/core/whisper/progress_block.h"
#include "shared/core/whisper/service/pieces_in_flight.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <map>

namespace vn::whisper {
namespace {

using namespace std::chrono_literals;

// Stands in for the native progress cells. It counts how often each cell is cancelled or freed,
// and reports percents set by the test. Together with HeldLanes, which leaves every request
// unanswered until the test completes it, this lets a test decide exactly which piece is still
// open when PiecesInFlight settles it.
class ScriptedBlocks : public ProgressBlock {
 public:
  // Cells are numbered in sequence from 101, so the piece sent right after another has the next
  // number. EndTurnAndRetireDead relies on this.
  qint64 create() override { return ++last; }
  void cancel(qint64 cell) override { ++cancelled[cell]; }
  void free(qint64 cell) override { ++freed[cell]; }
  // A cell without a scripted percent reads as 0.
  int percent(qint64 cell) override { return percents[cell]; }

  qint64 last = 100;
  std::map<qint64, int> percents;
  std::map<qint64, int> cancelled;
  std::map<qint64, int> freed;
};

// Keeps each request and its promise at the same index, so promises[1] answers the second piece
// sent. Nothing is ever answered by itself, which is how a silent lane is played.
class HeldLanes : public PieceLanes {
 public:
  int capacity() const override { return lanes; }
  async::Promise<PieceAnswer> send(const PieceRequest& request) override {
    requests.push_back(request);
    promises.emplace_back();
    return promises.back();
  }
  bool degrade() override { return false; }
  void whenDead(std::function<void()> callback) override { onDead = std::move(callback); }

  int lanes = 2;
  std::vector<PieceRequest> requests;
  std::vector<async::Promise<PieceAnswer>> promises;
  std::function<void()> onDead;
};

class PiecesInFlightTest : public ::testing::Test {
 protected:
  // Builds the object under test with callbacks that record into the fixture and a clock fixed at
  // 5. Tests that run into the wait limit pass a short one to stay quick.
  PiecesInFlight make(std::chrono::milliseconds waitOut = PiecesInFlight::kWaitOutLimit) {
    PiecesInFlight::Callbacks callbacks;
    callbacks.onLanesDead = [this] { ++dead; };
    // The cancel action is kept, so a test can fire it as a cancelled token would.
    callbacks.bindProgress = [this](qint64 block, std::function<void()> cancel) { bound[block] = std::move(cancel); };
    callbacks.unbindProgress = [this](qint64 block) {
      bound.erase(block);
      ++unbound[block];
    };
    return PiecesInFlight(lanes, blocks, true, std::move(callbacks), [] { return qint64(5); }, waitOut);
  }
  // A small dummy chunk; the held lanes never decode it.
  static whisperdecoder::DecodedAudioChunk chunk() { return {std::vector<float>(16, 0.5f), 1}; }

  HeldLanes lanes;
  std::shared_ptr<ScriptedBlocks> blocks = std::make_shared<ScriptedBlocks>();
  std::map<qint64, std::function<void()>> bound;
  std::map<qint64, int> unbound;
  int dead = 0;
};

TEST_F(PiecesInFlightTest, SendBindsTheCellAndFillsTheRequest) {
  auto pieces = make();
  const Piece piece = pieces.send(2, 60000, 30000, chunk());
  ASSERT_EQ(lanes.requests.size(), 1u);
  const PieceRequest& request = lanes.requests[0];
  EXPECT_EQ(request.chunk, 2);
  EXPECT_EQ(request.startMs, 60000);
  EXPECT_EQ(request.progress, piece->block);
  EXPECT_TRUE(request.captionSounds);
  EXPECT_EQ(request.ticket, 0);
  EXPECT_EQ(request.threads, 0);
  EXPECT_EQ(piece->lanesAtSend, 2);
  EXPECT_EQ(piece->sentAtMs, 5);
  // Must be an assertion: indexing the map with a missing cell would insert an empty function, and
  // calling that throws.
  ASSERT_TRUE(bound.count(piece->block));
  bound[piece->block]();
  EXPECT_EQ(blocks->cancelled[piece->block], 1) << "the token's action cancels the cell";
  // Calls the callback given to whenDead, as dying lanes would.
  lanes.onDead();
  EXPECT_EQ(dead, 1) << "registered with the lanes";
}

TEST_F(PiecesInFlightTest, PositionOfThePiecesInFlightAndClampedPercents) {
  auto pieces = make();
  const Piece current = pieces.send(2, 60000, 30000, chunk());
  pieces.ahead.push_back(pieces.send(3, 90000, 30000, chunk()));
  // The position adds up the finished share of each piece: 60000 + 50 % of 30000 + 20 % of 30000 =
  // 60000 + 15000 + 6000 = 81000.
  blocks->percents[current->block] = 50;
  blocks->percents[pieces.ahead[0]->block] = 20;
  auto [percents, position] = pieces.progress(current, std::nullopt);
  EXPECT_EQ(percents, (std::vector<int>{50, 20}));
  EXPECT_EQ(position, 81000);
  EXPECT_EQ(pieces.progress(current, 75000).second, 75000) << "capped at the chapter length";

  // Percents out of range are clamped before they enter the position: -3 counts as 0 and 140 as
  // 100, which gives 60000 + 0 + 30000 = 90000.
  blocks->percents[current->block] = -3;
  blocks->percents[pieces.ahead[0]->block] = 140;
  std::tie(percents, position) = pieces.progress(current, std::nullopt);
  EXPECT_EQ(percents, (std::vector<int>{0, 100}));
  EXPECT_EQ(position, 90000);
}

TEST_F(PiecesInFlightTest, RetireUnbindsAndFreesOnce) {
  auto pieces = make();
  const Piece piece = pieces.send(0, 0, 30000, chunk());
  pieces.retire(piece);
  // The second call must do nothing, as freeing a native cell twice would be an error.
  pieces.retire(piece);
  EXPECT_EQ(unbound[piece->block], 1);
  EXPECT_EQ(blocks->freed[piece->block], 1);
  const Piece kept = pieces.send(1, 30000, 30000, chunk());
  // Passing false unbinds the piece but leaves its cell allocated, for when a lane may still be
  // using it.
  pieces.retire(kept, false);
  EXPECT_EQ(unbound[kept->block], 1);
  EXPECT_EQ(blocks->freed[kept->block], 0);
}

TEST_F(PiecesInFlightTest, WaitOutGivesUpOnASilentLaneAndKeepsItsCell) {
  auto pieces = make(150ms);
  const Piece answered = pieces.send(0, 0, 30000, chunk());
  const Piece silent = pieces.send(1, 30000, 30000, chunk());
  // Only the first piece gets its answer, an abort; the second stays open until the 150 ms limit
  // runs out.
  lanes.promises[0].complete(PieceAnswer{0, {}, QStringLiteral("aborted"), 1});
  // Both cells are cancelled, but the wait ends without the silent lane's answer. The lanes are
  // then reported dead once, and only the answered piece's cell is freed.
  test::await(pieces.waitOut({answered, silent}));
  EXPECT_EQ(blocks->cancelled[answered->block], 1);
  EXPECT_EQ(blocks->cancelled[silent->block], 1);
  EXPECT_TRUE(answered->retired);
  EXPECT_TRUE(silent->retired);
  EXPECT_EQ(blocks->freed[answered->block], 1);
  EXPECT_EQ(blocks->freed[silent->block], 0) << "a native call may still write into it";
  EXPECT_EQ(unbound[silent->block], 1);
  EXPECT_EQ(dead, 1);
}

TEST_F(PiecesInFlightTest, EndTurnAndRetireDead) {
  auto pieces = make(100ms);
  test::await(pieces.endTurn(nullptr, true, false, true));
  EXPECT_EQ(dead, 0) << "keepAhead and no current piece awaits nothing";

  const Piece current = pieces.send(0, 0, 30000, chunk());
  pieces.ahead.push_back(pieces.send(1, 30000, 30000, chunk()));
  // The piece ahead is answered while the current one is not, so retireDead meets both kinds in
  // one call.
  lanes.promises[1].complete(PieceAnswer{1, {}, std::nullopt, 2});
  // Gives the event loop a turn, so the answer can reach the piece before retireDead looks at it.
  QCoreApplication::processEvents();
  pieces.retireDead(current);
  EXPECT_TRUE(pieces.ahead.empty());
  EXPECT_EQ(blocks->freed[current->block], 0) << "not answered";
  // The list of pieces ahead is empty by now, so the cell is found by its number, one after the
  // current piece's.
  EXPECT_EQ(blocks->freed[current->block + 1], 1) << "answered";
  EXPECT_EQ(unbound[current->block], 1);

  const Piece hung = pieces.send(2, 60000, 30000, chunk());
  // This call retires the hung piece at once, with neither a cancel nor a wait. The cell stays
  // unfreed because no answer has shown that the lane is done with it.
  test::await(pieces.endTurn(hung, false, true, true));
  EXPECT_TRUE(hung->retired);
  EXPECT_EQ(blocks->freed[hung->block], 0) << "retired without freeing";
  EXPECT_EQ(blocks->cancelled[hung->block], 0) << "not waited out";
}

}  // namespace
}  // namespace vn::whisper
