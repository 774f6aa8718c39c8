// PiecesInFlight: the windows of one chapter run that were sent to the lanes
// and are not settled yet. Each piece carries a native progress block that
// the lane's native call fills and the run's cancel token can abort; the
// block is unbound from the token once and freed only when no native call
// can still write into it. A piece whose lane never answered keeps its block
// for the rest of the process.
//
// Main thread only; the native side writes a block's percent while the main
// loop reads it.
#pragma once

#include "shared/core/util/async/promise.h"
#include "shared/core/whisper/crew/crew_messages.h"
#include "shared/core/whisper/decoder/decoded_audio_chunk.h"

#include <QCoro/QCoroTask>
#include <QtGlobal>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vn::whisper {

class PieceLanes;
class ProgressBlock;

struct PieceInFlight {
  int chunk = 0;
  qint64 startMs = 0;
  qint64 durationMs = 0;
  whisperdecoder::DecodedAudioChunk decoded;
  qint64 block = 0;
  async::Promise<PieceAnswer> answer;
  qint64 sentAtMs = 0;
  int lanesAtSend = 1;
  qint64 waitedMs = 0;  // the chapter loop's stall clock
  bool retired = false;
};

using Piece = std::shared_ptr<PieceInFlight>;

class PiecesInFlight {
 public:
  static constexpr std::chrono::milliseconds kWaitOutLimit{30000};

  struct Callbacks {
    std::function<void()> onLanesDead;
    std::function<void(qint64 block, std::function<void()> cancel)> bindProgress;
    std::function<void(qint64 block)> unbindProgress;
  };

  // Registers `onLanesDead` with the lanes, so it also runs when the crew
  // loses its last lane.
  PiecesInFlight(PieceLanes& lanes, std::shared_ptr<ProgressBlock> blocks, bool captionSounds, Callbacks callbacks,
                 std::function<qint64()> nowMs, std::chrono::milliseconds waitOutLimit = kWaitOutLimit);

  // Makes a block, binds its cancel to the token and hands the window to the
  // lanes.
  Piece send(int chunk, qint64 startMs, qint64 durationMs, whisperdecoder::DecodedAudioChunk decoded);
  // The percents (0..100) of `current` and then of every piece ahead, and
  // the estimated position: current's start plus the done share of each,
  // at most `limitMs` when given.
  std::pair<std::vector<int>, qint64> progress(const Piece& current, std::optional<qint64> limitMs);
  // Unbinds the block once; frees it unless `free` is false.
  void retire(const Piece& piece, bool free = true);
  // Cancels the pieces' blocks and waits for their answers, at most the
  // wait-out limit; a block is freed only when its answer came. When one
  // did not come the lanes count as dead.
  QCoro::Task<void> waitOut(std::vector<Piece> pieces);
  // Ends the turn of the current window (see the members' names).
  QCoro::Task<void> endTurn(Piece current, bool keepAhead, bool retireCurrent, bool includeCurrent);
  QCoro::Task<void> dropAhead();
  // Settles every piece after the lanes died, without waiting.
  void retireDead(const Piece& current);

  int capacity() const;
  // How many of `current` (when given) and the pieces ahead have no answer
  // yet, so still hold a lane.
  int running(const Piece& current = nullptr) const;
  PieceLanes& lanes() { return lanes_; }

  std::deque<Piece> ahead;
  std::set<int> degradedWindows;

 private:
  PieceLanes& lanes_;
  std::shared_ptr<ProgressBlock> blocks_;
  bool captionSounds_;
  Callbacks callbacks_;
  std::function<qint64()> nowMs_;
  std::chrono::milliseconds waitOutLimit_;
};

}  // namespace vn::whisper
