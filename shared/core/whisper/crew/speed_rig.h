// CrewSpeedRig: the timing bench of the speed test. It wraps one engine crew
// started with a single piece for one model on one device, adds pieces one at
// a time, and runs timed passes in which every piece transcribes the whole
// sample. Every pass has a limit; pieces over it are asked to abort through
// their progress cells, and a piece that does not answer the abort leaves the
// rig stuck: nothing more is sent to it, and its engine closes only once the
// late answers have arrived. The rig reports what happened and decides
// nothing about candidates.
#pragma once

#include "shared/core/util/async/promise.h"
#include "shared/core/util/clock/clock.h"
#include "shared/core/whisper/crew/crew_messages.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vn::async {
class AsyncGate;
}

namespace vn::whisper {

class DesktopCrew;
class ProgressBlock;
class SpeedRig;

// How an attempt to start or add a piece ended.
enum class RigStart { ok, failed, hung, stopped };
QString rigStartName(RigStart start);
// "RigStart.<name>".
QString toString(RigStart start);

struct RigOpening {
  RigStart start = RigStart::failed;
  std::shared_ptr<SpeedRig> rig;  // only with ok
  QString detail;                     // empty on success

  // "RigOpening(<start>[: <detail>])".
  QString toString() const;
};

struct RoundOutcome {
  bool timedOut = false;
  std::optional<std::vector<QStringList>> words;  // per piece, in piece order; only when timed
  std::optional<std::chrono::microseconds> wall;
  std::optional<QString> reason;
  bool answered = true;

  static RoundOutcome timed(std::chrono::microseconds wall, std::vector<QStringList> words);
  static RoundOutcome failed(QString reason);
  static RoundOutcome timedOutWith(bool answered);

  // "RoundOutcome.timed(<ms> ms)", "RoundOutcome.failed(<reason>)" or
  // "RoundOutcome.timedOut(answered: <flag>)".
  QString toString() const;
};

struct RigOptions {
  std::chrono::milliseconds loadLimit{120000};
  std::shared_ptr<async::AsyncGate> cancelled;  // ends the start when it opens
  LaneEntry entry;                              // none: the desktop lane worker
  std::chrono::milliseconds abortWait{15000};
  std::shared_ptr<ProgressBlock> progress;  // none: a new block
  std::shared_ptr<clock::Clock> clock;      // none: the system clock
  MarkCardUnhealthy markCardUnhealthy;      // a load that outlived its limit; none: nothing
};

// What the speed-test runner uses of a rig.
class SpeedRig {
 public:
  virtual ~SpeedRig() = default;
  virtual QCoro::Task<RigStart> addPiece() = 0;
  virtual QCoro::Task<RoundOutcome> warmUp(std::vector<float> samples, int threads) = 0;
  virtual QCoro::Task<RoundOutcome> pass(std::vector<float> samples, std::chrono::milliseconds limit, bool warmUp,
                                         int threads) = 0;
  virtual void stop() = 0;
  virtual async::Promise<std::monostate> close() = 0;
  // Card bytes each piece's state took, in join order.
  virtual std::vector<qint64> stateBytes() const = 0;
  // Free card bytes after the newest piece's state; -1 when unknown.
  virtual qint64 lastFreeBytes() const = 0;
};

class CrewSpeedRig final : public SpeedRig, public std::enable_shared_from_this<CrewSpeedRig> {
 public:
  static constexpr std::chrono::milliseconds kWarmUpLimit{120000};

  // Starts the crew with one piece. Never throws a start failure: it becomes
  // the opening's start and detail.
  static QCoro::Task<RigOpening> open(CrewSetup setup, RigOptions options = {});

  QCoro::Task<RigStart> addPiece() override;
  // One piece on the newest lane, limit 120 s.
  QCoro::Task<RoundOutcome> warmUp(std::vector<float> samples, int threads) override;
  // Every usable lane transcribes the samples at once (one piece for a warm-up).
  QCoro::Task<RoundOutcome> pass(std::vector<float> samples, std::chrono::milliseconds limit, bool warmUp,
                                 int threads) override;
  // Cancels the pieces in flight and ends the wait of the pass under way.
  void stop() override;
  // Stops and closes the crew once; every call gets the same promise.
  async::Promise<std::monostate> close() override;
  std::vector<qint64> stateBytes() const override;
  qint64 lastFreeBytes() const override;

  const std::shared_ptr<DesktopCrew>& crew() const { return crew_; }
  bool isStuck() const { return stuck_.has_value(); }
  bool isStopped() const { return stopped_; }

  CrewSpeedRig(std::shared_ptr<DesktopCrew> crew, RigOptions options);

 private:
  struct InFlight {
    qint64 cell = 0;
    async::Promise<PieceAnswer> answer;
  };

  bool idle() const { return !pending_ && !closing_ && !stuck_; }
  QCoro::Task<RoundOutcome> time(std::vector<float> samples, int count, int threads, std::chrono::milliseconds limit,
                                 bool warmUp);
  QCoro::Task<void> runClose();

  const std::shared_ptr<DesktopCrew> crew_;
  const std::chrono::milliseconds abortWait_;
  const std::shared_ptr<ProgressBlock> progress_;
  const std::chrono::milliseconds loadLimit_;
  const std::shared_ptr<clock::Clock> clock_;

  std::optional<async::Promise<std::monostate>> pending_;
  std::vector<InFlight> inFlight_;
  std::optional<async::Promise<std::monostate>> endRound_;
  bool stopped_ = false;
  std::optional<async::Promise<std::monostate>> closing_;
  std::optional<async::Promise<std::monostate>> stuck_;
};

}  // namespace vn::whisper
