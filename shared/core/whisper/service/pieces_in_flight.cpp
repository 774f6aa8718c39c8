// The pieces of a chapter run in flight.
#include "shared/core/whisper/service/pieces_in_flight.h"

#include "shared/core/util/async/wait_any.h"
#include "shared/core/whisper/crew/piece_lanes.h"
#include "shared/core/whisper/progress_block.h"

#include <algorithm>
#include <cmath>

namespace vn::whisper {

// Sends windows to the lanes and settles them again, tying each to a progress block that must be
// unbound and freed in the right order. send() creates the block, binds its cancel and starts the
// piece; the caller queues pieces in `ahead`, which progress() and running() read together with
// the current one. The endings meet in retire(), which acts once per piece. waitOut() cancels and
// waits before it settles, while retireDead() settles at once by whether an answer is there.
PiecesInFlight::PiecesInFlight(PieceLanes& lanes, std::shared_ptr<ProgressBlock> blocks, bool captionSounds,
                               Callbacks callbacks, std::function<qint64()> nowMs,
                               std::chrono::milliseconds waitOutLimit)
    : lanes_(lanes),
      blocks_(std::move(blocks)),
      captionSounds_(captionSounds),
      callbacks_(std::move(callbacks)),
      nowMs_(std::move(nowMs)),
      waitOutLimit_(waitOutLimit) {
  if (callbacks_.onLanesDead) lanes_.whenDead(callbacks_.onLanesDead);
}

int PiecesInFlight::capacity() const { return lanes_.capacity(); }

int PiecesInFlight::running(const Piece& current) const {
  // A null piece counts as not open, which is what lets `current` be left out.
  const auto open = [](const Piece& piece) { return piece && !piece->answer.isCompleted(); };
  return (open(current) ? 1 : 0) + static_cast<int>(std::count_if(ahead.begin(), ahead.end(), open));
}

Piece PiecesInFlight::send(int chunk, qint64 startMs, qint64 durationMs, whisperdecoder::DecodedAudioChunk decoded) {
  const qint64 block = blocks_->create();
  if (callbacks_.bindProgress) {
    // The closure holds its own reference to the blocks, so the cancel does not depend on this
    // object still existing.
    callbacks_.bindProgress(block, [blocks = blocks_, block] { blocks->cancel(block); });
  }
  const int lanesNow = lanes_.capacity();
  PieceRequest request;
  request.chunk = chunk;
  request.startMs = static_cast<int>(startMs);
  // Taken before `decoded` is moved into the piece below; the other way round the request would
  // read a moved-from chunk.
  request.samples = decoded.samples;
  request.progress = block;
  request.captionSounds = captionSounds_;
  auto piece = std::make_shared<PieceInFlight>();
  piece->chunk = chunk;
  piece->startMs = startMs;
  piece->durationMs = durationMs;
  piece->decoded = std::move(decoded);
  piece->block = block;
  piece->answer = lanes_.send(request);
  piece->sentAtMs = nowMs_();
  piece->lanesAtSend = lanesNow;
  return piece;
}

// `current` must not be null, as its start is the base of the estimate. With current at 60000 and
// two 30000 ms pieces at 50% and 10%, the position is 60000 + 15000 + 3000 = 78000.
std::pair<std::vector<int>, qint64> PiecesInFlight::progress(const Piece& current, std::optional<qint64> limitMs) {
  std::vector<int> percents;
  qint64 position = current->startMs;
  const auto add = [&](const Piece& piece) {
    const int percent = std::clamp(blocks_->percent(piece->block), 0, 100);
    percents.push_back(percent);
    position += std::llround(static_cast<double>(piece->durationMs) * percent / 100.0);
  };
  add(current);
  for (const Piece& piece : ahead) add(piece);
  if (limitMs) position = std::min(position, *limitMs);
  return {percents, position};
}

void PiecesInFlight::retire(const Piece& piece, bool free) {
  if (!piece || piece->retired) return;
  // Set even when the block is kept, so a later call with `free` true does nothing and cannot free
  // it.
  piece->retired = true;
  if (callbacks_.unbindProgress) callbacks_.unbindProgress(piece->block);
  if (free) blocks_->free(piece->block);
}

QCoro::Task<void> PiecesInFlight::waitOut(std::vector<Piece> pieces) {
  // A retired piece's cell may be freed already.
  for (const Piece& piece : pieces) {
    if (!piece->retired) blocks_->cancel(piece->block);
  }
  // One deadline covers the whole list rather than each piece: if the first uses up 20 of 30
  // seconds, the rest have 10 between them.
  const auto deadline = std::chrono::steady_clock::now() + waitOutLimit_;
  bool allArrived = true;
  for (const Piece& piece : pieces) {
    if (!piece->answer.isCompleted()) {
      const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     deadline - std::chrono::steady_clock::now()),
                                 std::chrono::milliseconds{0});
      // The wait list holds raw pointers, so this shared pointer keeps the gate alive across the
      // suspension.
      const std::shared_ptr<async::AsyncGate> gate = piece->answer.gate();
      std::vector<async::AsyncGate*> gates{gate.get()};
      QCoro::Task<bool> waiting = async::waitForAny(std::move(gates), left);
      co_await std::move(waiting);
    }
    // Read again after the wait, which may have ended by timeout. Without an answer the piece is
    // unbound but its block is not freed, since the lane may still write to it.
    const bool arrived = piece->answer.isCompleted();
    allArrived = allArrived && arrived;
    retire(piece, arrived);
  }
  // Reported once, after every piece is settled, however many failed to answer.
  if (!allArrived && callbacks_.onLanesDead) callbacks_.onLanesDead();
}

QCoro::Task<void> PiecesInFlight::endTurn(Piece current, bool keepAhead, bool retireCurrent, bool includeCurrent) {
  std::vector<Piece> pieces;
  // `retireCurrent` wins over `includeCurrent`: a current piece to be retired is never waited for.
  if (current && includeCurrent && !retireCurrent) pieces.push_back(current);
  if (!keepAhead) {
    pieces.insert(pieces.end(), ahead.begin(), ahead.end());
    // Emptied before the wait suspends, so running() and progress() no longer count these pieces
    // meanwhile.
    ahead.clear();
  }
  // Unbinds without freeing the block, whether or not an answer came.
  if (current && retireCurrent) retire(current, false);
  if (pieces.empty()) co_return;
  QCoro::Task<void> waiting = waitOut(std::move(pieces));
  co_await std::move(waiting);
}

QCoro::Task<void> PiecesInFlight::dropAhead() {
  std::vector<Piece> pieces(ahead.begin(), ahead.end());
  ahead.clear();
  QCoro::Task<void> waiting = waitOut(std::move(pieces));
  co_await std::move(waiting);
}

void PiecesInFlight::retireDead(const Piece& current) {
  const auto settle = [this](const Piece& piece) {
    // Only an answered piece has its block freed; with no wait here, an unanswered one may still
    // be in use.
    if (piece) retire(piece, piece->answer.isCompleted());
  };
  settle(current);
  for (const Piece& piece : ahead) settle(piece);
  ahead.clear();
}

}  // namespace vn::whisper
