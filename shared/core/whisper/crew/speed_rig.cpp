// The speed test's timing bench over one engine crew.
#include "shared/core/whisper/crew/speed_rig.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/core/whisper/crew/awake_wait.h"
#include "shared/core/whisper/crew/desktop_piece_worker.h"
#include "shared/core/whisper/crew/engine_crew.h"
#include "shared/core/whisper/engine/crew_start_failure.h"
#include "shared/core/whisper/progress_block.h"

#include <QObject>

namespace vn::whisper {

namespace {

using std::chrono::milliseconds;

// Times rounds of equal pieces on a crew that open starts with one lane and addPiece widens lane
// by lane. A round sends its pieces, then waits for the first of three ends: all answers, the
// limit or a stop. pending_ marks the operation under way, and close waits for it. Nothing here
// clears stopped_ or stuck_ once set; stuck_ means a lane did not answer in time, after which
// passes end at once as timed out and close leaves the crew to be closed later.
void rigCrumb(const QString& text) { diagnostics::AppLog::breadcrumb(QStringLiteral("speed test: ") + text); }

QString wholeSeconds(milliseconds d) {
  return QString::number(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

// Completes once every answer has arrived (at once when none is missing).
async::Promise<std::monostate> allArrived(const std::vector<async::Promise<PieceAnswer>>& answers) {
  async::Promise<std::monostate> all;
  auto missing = std::make_shared<std::size_t>(0);
  for (const auto& answer : answers) {
    const std::shared_ptr<async::AsyncGate> gate = answer.gate();
    // An answer already in is not counted: its done signal is past and could not bring the count
    // down.
    if (gate->isOpen()) continue;
    ++*missing;
    QObject::connect(gate.get(), &async::AsyncGate::done, gate.get(), [all, missing] {
      if (--*missing == 0) all.complete(std::monostate{});
    });
  }
  if (*missing == 0) all.complete(std::monostate{});
  return all;
}

}  // namespace

QString rigStartName(RigStart start) {
  switch (start) {
    case RigStart::ok: return QStringLiteral("ok");
    case RigStart::failed: return QStringLiteral("failed");
    case RigStart::hung: return QStringLiteral("hung");
    case RigStart::stopped: return QStringLiteral("stopped");
  }
  return {};
}

QString toString(RigStart start) { return QStringLiteral("RigStart.") + rigStartName(start); }

QString RigOpening::toString() const {
  return QStringLiteral("RigOpening(") + rigStartName(start) +
         (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail) + u')';
}

RoundOutcome RoundOutcome::timed(std::chrono::microseconds wall, std::vector<QStringList> words) {
  RoundOutcome o;
  o.wall = wall;
  o.words = std::move(words);
  return o;
}

RoundOutcome RoundOutcome::failed(QString reason) {
  RoundOutcome o;
  o.reason = std::move(reason);
  return o;
}

// `answered` tells whether the lanes came back after the abort: true when every piece did, false
// when the rig is stuck.
RoundOutcome RoundOutcome::timedOutWith(bool answered) {
  RoundOutcome o;
  o.timedOut = true;
  o.answered = answered;
  return o;
}

QString RoundOutcome::toString() const {
  if (timedOut) {
    return QStringLiteral("RoundOutcome.timedOut(answered: ") +
           (answered ? QStringLiteral("true") : QStringLiteral("false")) + u')';
  }
  if (reason) return QStringLiteral("RoundOutcome.failed(") + *reason + u')';
  // The cast drops the fraction, so 1999 microseconds are shown as 1 ms.
  const qint64 ms = wall ? std::chrono::duration_cast<milliseconds>(*wall).count() : 0;
  return QStringLiteral("RoundOutcome.timed(") + QString::number(ms) + QStringLiteral(" ms)");
}

CrewSpeedRig::CrewSpeedRig(std::shared_ptr<DesktopCrew> crew, RigOptions options)
    : crew_(std::move(crew)),
      abortWait_(options.abortWait),
      progress_(options.progress ? options.progress : std::make_shared<ProgressBlock>()),
      loadLimit_(options.loadLimit),
      clock_(options.clock ? options.clock : clock::systemClock()) {}

QCoro::Task<RigOpening> CrewSpeedRig::open(CrewSetup setup, RigOptions options) {
  // Whatever the setup asks for, the crew starts with one lane; more come only through addPiece.
  setup.pieces = 1;
  // Filled in before the crew's options are built, so the crew and the rig measure with the same
  // clock.
  if (!options.clock) options.clock = clock::systemClock();
  CrewOptions crewOptions;
  crewOptions.helloTimeout = options.loadLimit;
  crewOptions.clock = options.clock;
  crewOptions.markCardUnhealthy = options.markCardUnhealthy;
  const LaneEntry entry = options.entry ? options.entry : LaneEntry(desktopPieceWorker);
  std::shared_ptr<DesktopCrew> crew;
  std::optional<CrewStartFailure> failure;
  try {
    auto starting = DesktopCrew::start(setup, options.cancelled, entry, options.loadLimit, crewOptions);
    crew = co_await std::move(starting);
  } catch (const CrewStartFailure& f) {
    failure = f;
  }
  if (failure) {
    // The cancel is tested first, so a start that was cancelled and also hung counts as stopped.
    const RigStart start = failure->code == QStringLiteral("cancelled") ? RigStart::stopped
                           : failure->hung                               ? RigStart::hung
                                                                         : RigStart::failed;
    rigCrumb(QStringLiteral("the engine did not start (") + rigStartName(start) + QStringLiteral(", ") + failure->code +
          QStringLiteral(": ") + failure->message + u')');
    co_return RigOpening{start, nullptr, failure->code + QStringLiteral(": ") + failure->message};
  }
  auto rig = std::make_shared<CrewSpeedRig>(std::move(crew), std::move(options));
  co_return RigOpening{RigStart::ok, std::move(rig), QString()};
}

QCoro::Task<RigStart> CrewSpeedRig::addPiece() {
  // Keeps the rig alive while the coroutine is suspended, even if the caller lets go of it.
  auto self = shared_from_this();
  if (stopped_) co_return RigStart::stopped;
  if (!idle()) co_return RigStart::failed;
  const async::Promise<std::monostate> pending;
  // Set before the first wait, so a close during the lane's start finds it and waits.
  pending_ = pending;
  LaneJoin join = LaneJoin::failed;
  try {
    auto adding = crew_->addLane();
    join = co_await std::move(adding);
  } catch (...) {
    // The promise is completed on a throw too; otherwise a close waiting for it would never go on.
    // The local copy is needed because the member is emptied first.
    pending_.reset();
    pending.complete(std::monostate{});
    throw;
  }
  pending_.reset();
  pending.complete(std::monostate{});
  if (join == LaneJoin::hung) {
    // No late answer will come to wait for, so the promise is completed already: stuck_ only marks
    // the state, and close goes straight to closing the crew.
    async::Promise<std::monostate> stuck;
    stuck.complete(std::monostate{});
    stuck_ = stuck;
    rigCrumb(QStringLiteral("a state start did not answer within ") + wholeSeconds(loadLimit_) +
          QStringLiteral(" s; the rig is stuck"));
    co_return RigStart::hung;
  }
  // A stop during the start hides the result; a lane that did join stays in the crew until it
  // closes.
  if (stopped_) co_return RigStart::stopped;
  co_return join == LaneJoin::joined ? RigStart::ok : RigStart::failed;
}

QCoro::Task<RoundOutcome> CrewSpeedRig::warmUp(std::vector<float> samples, int threads) {
  auto self = shared_from_this();
  auto passing = pass(std::move(samples), kWarmUpLimit, true, threads);
  RoundOutcome outcome = co_await std::move(passing);
  co_return outcome;
}

QCoro::Task<RoundOutcome> CrewSpeedRig::pass(std::vector<float> samples, milliseconds limit, bool warmUp,
                                             int threads) {
  auto self = shared_from_this();
  // Tested before the busy check, so a stuck rig reports a time-out and sends nothing more to its
  // lanes.
  if (stuck_) co_return RoundOutcome::timedOutWith(false);
  if (!idle()) co_return RoundOutcome::failed(QStringLiteral("the rig is busy"));
  if (stopped_) co_return RoundOutcome::failed(QStringLiteral("stopped"));
  // A warm-up sends one piece even when no lane is left; the crew then answers with an error text
  // and the round ends as failed.
  const int count = warmUp ? 1 : crew_->size();
  if (count == 0) co_return RoundOutcome::failed(QStringLiteral("no piece lane is left"));
  const async::Promise<std::monostate> pending;
  pending_ = pending;
  // Runs on both ways out of a round. The in-flight list is emptied before pending completes, so
  // whoever wakes on it finds no cells of the finished round.
  auto clear = [this, pending] {
    inFlight_.clear();
    endRound_.reset();
    pending_.reset();
    pending.complete(std::monostate{});
  };
  RoundOutcome outcome;
  try {
    auto timing = time(std::move(samples), count, threads, limit, warmUp);
    outcome = co_await std::move(timing);
  } catch (...) {
    clear();
    throw;
  }
  clear();
  co_return outcome;
}

QCoro::Task<RoundOutcome> CrewSpeedRig::time(std::vector<float> samples, int count, int threads, milliseconds limit,
                                             bool warmUp) {
  std::vector<qint64> cells;
  // Each piece has a cell of its own, so one can be cancelled or freed while others still run.
  for (int i = 0; i < count; ++i) cells.push_back(progress_->create());
  const qint64 startedMs = clock_->nowMs();
  std::vector<async::Promise<PieceAnswer>> answers;
  for (int i = 0; i < count; ++i) {
    PieceRequest request;
    request.chunk = i;
    request.startMs = 0;
    request.samples = samples;
    request.progress = cells[static_cast<std::size_t>(i)];
    request.captionSounds = false;
    request.ticket = 0;
    request.threads = threads;
    auto answer = warmUp ? crew_->sendToNewest(request) : crew_->send(request);
    answers.push_back(answer);
    inFlight_.push_back(InFlight{cells[static_cast<std::size_t>(i)], answer});
  }

  // 0: every answer arrived; 1: the limit passed; 2: stopped.
  const async::Promise<int> end;
  const async::Promise<std::monostate> all = allArrived(answers);
  // The arrival time is taken in the signal handler, so a delay before the coroutine resumes is
  // not counted.
  auto arrivedMs = std::make_shared<qint64>(0);
  // The connections below that complete `end` are tied to this object and go with it when the
  // round returns.
  QObject context;
  const std::shared_ptr<async::AsyncGate> allGate = all.gate();
  const std::shared_ptr<clock::Clock> clock = clock_;
  if (allGate->isOpen()) {
    *arrivedMs = clock_->nowMs();
    end.complete(0);
  } else {
    QObject::connect(allGate.get(), &async::AsyncGate::done, &context, [end, arrivedMs, clock] {
      // Answers that come in after the limit or a stop leave the arrival time alone.
      if (end.isCompleted()) return;
      *arrivedMs = clock->nowMs();
      end.complete(0);
    });
  }
  const async::Promise<std::monostate> endRound;
  endRound_ = endRound;
  const std::shared_ptr<async::AsyncGate> endGate = endRound.gate();
  QObject::connect(endGate.get(), &async::AsyncGate::done, &context, [end] { end.complete(2); });
  const auto timer = clock_->createTimer();
  timer->start(limit, [end] { end.complete(1); });
  const int how = co_await end.wait();
  timer->stop();

  if (how == 0) {
    // With every answer in, no lane uses the cells any more.
    for (qint64 cell : cells) progress_->free(cell);
    // Even a complete round fails after a stop, since its pieces may have been cut short.
    if (stopped_) co_return RoundOutcome::failed(QStringLiteral("stopped"));
    std::vector<QStringList> words;
    for (const auto& answer : answers) {
      const PieceAnswer& a = answer.value();
      // One failed piece fails the whole round, with the error of the lowest chunk that has one.
      if (a.error) co_return RoundOutcome::failed(*a.error);
      QStringList texts;
      for (const PieceWord& w : a.words) texts << w.w;
      words.push_back(std::move(texts));
    }
    // The clock counts whole milliseconds: a start at 1000 and a last answer at 3500 give 2500 ms,
    // passed on as 2500000 microseconds.
    const qint64 wallMs = *arrivedMs - startedMs;
    co_return RoundOutcome::timed(std::chrono::duration_cast<std::chrono::microseconds>(milliseconds(wallMs)),
                                  std::move(words));
  }

  const bool wasStopped = how == 2 || stopped_;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (!answers[i].isCompleted()) progress_->cancel(cells[i]);
  }
  // Cancelled pieces get up to abortWait_ to answer; the wait ends early once all have.
  auto aborting = waitWall(clock_, allGate, abortWait_);
  co_await std::move(aborting);
  std::vector<async::Promise<PieceAnswer>> late;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (answers[i].isCompleted()) {
      progress_->free(cells[i]);
      continue;
    }
    // A lane may still be using this cell, so it is freed only when its answer arrives. The
    // handler holds the progress block itself and works even after the rig is gone.
    late.push_back(answers[i]);
    const std::shared_ptr<async::AsyncGate> gate = answers[i].gate();
    const std::shared_ptr<ProgressBlock> progress = progress_;
    const qint64 cell = cells[i];
    QObject::connect(gate.get(), &async::AsyncGate::done, gate.get(), [progress, cell] { progress->free(cell); });
  }
  if (late.empty()) {
    if (wasStopped) co_return RoundOutcome::failed(QStringLiteral("stopped"));
    co_return RoundOutcome::timedOutWith(true);
  }
  // Completes when the last late piece answers, which is what runClose waits for before it closes
  // the crew.
  stuck_ = allArrived(late);
  rigCrumb(QString::number(late.size()) + QStringLiteral(" of ") + QString::number(count) +
        QStringLiteral(" pieces did not answer the abort within ") + wholeSeconds(abortWait_) +
        QStringLiteral(" s; the rig is stuck"));
  // A stuck round reports the time-out even if it was stopped, so the caller learns that a lane is
  // still busy.
  co_return RoundOutcome::timedOutWith(false);
}

std::vector<qint64> CrewSpeedRig::stateBytes() const { return crew_->stateBytes(); }
qint64 CrewSpeedRig::lastFreeBytes() const { return crew_->lastFreeBytes(); }

void CrewSpeedRig::stop() {
  stopped_ = true;
  for (const InFlight& piece : inFlight_) {
    if (!piece.answer.isCompleted()) progress_->cancel(piece.cell);
  }
  // Ends the wait of a running round at once. Between rounds or during addPiece there is none to
  // end, and only the flag takes effect.
  if (endRound_) endRound_->complete(std::monostate{});
}

async::Promise<std::monostate> CrewSpeedRig::close() {
  if (closing_) return *closing_;
  // Set before runClose starts, because runClose reads it and a second call has to get the same
  // promise.
  closing_ = async::Promise<std::monostate>();
  stop();
  runClose();
  return *closing_;
}

QCoro::Task<void> CrewSpeedRig::runClose() {
  auto self = shared_from_this();
  const async::Promise<std::monostate> closing = *closing_;
  if (pending_) {
    // A copy, because the operation empties pending_ before it completes the promise.
    const async::Promise<std::monostate> pending = *pending_;
    co_await pending.wait();
  }
  // Checked only after the pending operation has ended, as that operation may itself have set
  // stuck_.
  if (!stuck_) {
    const async::Promise<std::monostate> closed = crew_->close();
    co_await closed.wait();
    closing.complete(std::monostate{});
    co_return;
  }
  rigCrumb(QStringLiteral("the rig is stuck; its engine closes once it answers"));
  const std::shared_ptr<async::AsyncGate> stuckGate = stuck_->gate();
  const std::shared_ptr<DesktopCrew> crew = crew_;
  // Followers get the full load limit to end here instead of the crew's default wait.
  const milliseconds followerWait = loadLimit_;
  // The gate is open after a hung lane start, or when the late answers have come in since; its
  // signal would not fire again.
  if (stuckGate->isOpen()) {
    crew->close(followerWait);
  } else {
    QObject::connect(stuckGate.get(), &async::AsyncGate::done, stuckGate.get(),
                     [crew, followerWait] { crew->close(followerWait); });
  }
  // The caller is released now, though the engine may still be running and close later.
  closing.complete(std::monostate{});
}

}  // namespace vn::whisper
