// DesktopCrew: the speech model on several lanes at once. Each lane is a
// worker of its own, named "piece lane N". The lead (lane 0) loads the model
// once as a shared context; every lane, the lead included, makes its own
// decoding state on it, so all lanes decode at the same time over one copy of
// the weights. Followers get the lead's context by address.
//
// The crew holds no native object itself: it knows their addresses and tells
// the lanes what to free. The shared context is freed by the lead at close,
// or by a janitor lane when the lead is gone; a state whose lane ended
// without freeing it is freed at close the same way. A close that cannot free
// safely frees nothing and leaves the model loaded.
//
// Limits on native work count only the time the machine was awake. The
// crew's logic runs on the thread that started it (the main thread), which
// needs an event loop.
#pragma once

#include "shared/core/util/async/promise.h"
#include "shared/core/util/clock/clock.h"
#include "shared/core/whisper/crew/crew_messages.h"
#include "shared/core/whisper/crew/piece_lanes.h"
#include "shared/core/whisper/engine/crew_start_failure.h"
#include "shared/core/whisper/engine/desktop_engine_choice.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vn::async {
class AsyncGate;
}

namespace vn::whisper {

class TranscribeCancelToken;

// The answer of DesktopCrew::addLane.
enum class LaneJoin { joined, hung, failed };

// How start() is tuned beyond its limits.
struct CrewOptions {
  // Called with the lead's free card bytes after its state and the bytes its
  // state took; answers how many followers to start (only with `gpu`).
  std::function<int(qint64 freeAfter, qint64 leadStateBytes)> extraPieces;
  std::chrono::milliseconds helloTimeout{120000};
  std::shared_ptr<clock::Clock> clock = clock::systemClock();
  // Called when a model load on the card outlives its limit; none: the card
  // is not marked.
  MarkCardUnhealthy markCardUnhealthy;
};

class DesktopCrew final : public PieceLanes, public std::enable_shared_from_this<DesktopCrew> {
 public:
  static constexpr std::chrono::milliseconds kBookLoadLimit{330000};
  static constexpr std::chrono::milliseconds kFollowerWait{15000};
  // Card memory every crew leaves free when it counts followers.
  static constexpr qint64 kCardReserveBytes = 536870912;

  // The crew of a book run: the choice's setup, "auto" or "en", the model
  // file. Throws CrewStartFailure; every code but "cancelled" is also sent as
  // a log signal, and an engine that did not start on the card marks the
  // card unhealthy through `markCardUnhealthy`.
  static QCoro::Task<std::shared_ptr<DesktopCrew>> forBook(
      DesktopEngineChoice choice, TranscribeCancelToken& cancelToken, QString language, QString modelPath,
      std::shared_ptr<clock::Clock> clock = clock::systemClock(), MarkCardUnhealthy markCardUnhealthy = {});

  // Waits for model loads a cancel left running, joins the lead and then
  // followers one by one. `cancelled`, when given, opens when the run is
  // cancelled. Throws CrewStartFailure.
  static QCoro::Task<std::shared_ptr<DesktopCrew>> start(CrewSetup setup, std::shared_ptr<async::AsyncGate> cancelled,
                                                         LaneEntry entry, std::chrono::milliseconds loadLimit,
                                                         CrewOptions options);
  // The same with the default options. An overload, not a default argument:
  // GCC 12 destroys the members of a braced temporary twice when it stands in
  // an expression with a co_await, and a `= {}` default is such a temporary
  // at every call that leaves it out. The options' clock was then given back
  // once too often and freed while still in use.
  static QCoro::Task<std::shared_ptr<DesktopCrew>> start(CrewSetup setup, std::shared_ptr<async::AsyncGate> cancelled,
                                                         LaneEntry entry, std::chrono::milliseconds loadLimit);

  // Followers for `pieces` lanes on a card with `freeAfter` bytes left after
  // the lead's state, `stateBytes` per state (≤ 0 when unknown), keeping
  // kCardReserveBytes free.
  static int followersFor(int pieces, qint64 stateBytes, qint64 freeAfter);

  ~DesktopCrew() override;

  // ---- PieceLanes ----
  int capacity() const override;
  // Never throws: without a usable lane, or during close, the promise is
  // completed at once with "worker isolate exited unexpectedly".
  async::Promise<PieceAnswer> send(const PieceRequest& request) override;
  bool degrade() override;
  void whenDead(std::function<void()> callback) override;

  // The same as send, on the newest usable lane.
  async::Promise<PieceAnswer> sendToNewest(const PieceRequest& request);
  // Starts one more follower.
  QCoro::Task<LaneJoin> addLane();

  // The usable lanes; 0 once closing.
  int size() const;
  // Every piece handed to the crew so far, answered or not.
  int piecesSent() const { return lastTicket_; }
  bool dead() const { return size() == 0; }
  // Card bytes each joined lane's state took, in join order.
  std::vector<qint64> stateBytes() const { return stateBytes_; }
  // Free card bytes after the newest joined lane's state; -1 when unknown.
  qint64 lastFreeBytes() const { return lastFreeBytes_; }
  std::chrono::milliseconds leadLoadTime() const { return leadLoadTime_; }
  const CrewSetup& setup() const { return setup_; }

  // Closes every lane; followers get `followerWait` each to end, and so does
  // a lead that was asked to free the model (one stuck in a native call is
  // left to free it when that call returns). A second call returns the same
  // promise.
  async::Promise<std::monostate> close(std::chrono::milliseconds followerWait = kFollowerWait);

  struct Lane;
  struct NoStart {
    QString reason;
    bool portArrived = false;
  };

 private:
  using JoinOutcome = std::variant<CrewHello, NoStart, std::shared_ptr<Lane>>;

  DesktopCrew(CrewSetup setup, std::shared_ptr<async::AsyncGate> cancelled, LaneEntry entry,
              std::chrono::milliseconds loadLimit, CrewOptions options);

  QCoro::Task<void> staleLeadsGone();
  QCoro::Task<JoinOutcome> join(int index, std::optional<qint64> contextAddr = std::nullopt);
  void listenTo(const std::shared_ptr<Lane>& lane);
  QCoro::Task<std::variant<CrewHello, QString>> leadHello(std::shared_ptr<Lane> lane);
  QCoro::Task<std::variant<CrewHello, QString>> followerHello(std::shared_ptr<Lane> lane);
  QCoro::Task<CrewStartFailure> leadFailed(std::shared_ptr<Lane> lead, NoStart noStart);
  void watchStale(std::shared_ptr<Lane> lead, std::chrono::milliseconds rest);

  void onState(const std::shared_ptr<Lane>& lane, qint64 address);
  void lost(const std::shared_ptr<Lane>& lane, const QString& reason);
  void sayIfDead();
  bool usable(const Lane& lane) const;
  std::shared_ptr<Lane> laneFor() const;
  async::Promise<PieceAnswer> sendOn(const std::shared_ptr<Lane>& lane, const PieceRequest& request);
  static QCoro::Task<void> runClose(std::shared_ptr<DesktopCrew> crew, std::chrono::milliseconds followerWait);

  const CrewSetup setup_;
  const std::shared_ptr<async::AsyncGate> cancelled_;
  const LaneEntry entry_;
  const std::chrono::milliseconds loadLimit_;
  const CrewOptions options_;

  std::chrono::milliseconds leadLoadTime_{0};
  std::vector<std::shared_ptr<Lane>> lanes_;
  std::vector<qint64> stateBytes_;
  qint64 lastFreeBytes_ = -1;
  qint64 contextAddr_ = 0;
  int lastTicket_ = 0;
  bool degraded_ = false;
  bool exitSignalled_ = false;
  std::function<void()> onDead_;
  bool saidDead_ = false;
  std::optional<async::Promise<std::monostate>> closing_;
};

}  // namespace vn::whisper
