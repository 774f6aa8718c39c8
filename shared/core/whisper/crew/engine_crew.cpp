// The engine crew: starting lanes, routing pieces, losing and renewing lanes,
// and closing without freeing anything a running lane may still use.
#include "shared/core/whisper/crew/engine_crew.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/util/worker/worker.h"
#include "shared/core/whisper/crew/awake_wait.h"
#include "shared/core/whisper/crew/desktop_piece_worker.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/core/whisper/engine_threads.h"

#include <QFileInfo>
#include <QObject>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace vn::whisper {

using std::chrono::milliseconds;
using async::Promise;

namespace {

// Serves both as a wait's reason and as the failure code; forBook compares against it to keep
// cancels out of the failure signals.
const QString kCancelled = QStringLiteral("cancelled");
const QString kEngineStartFailed = QStringLiteral("TranscriptionEngineStartFailed");
const QString kModelLoadFailed = QStringLiteral("TranscriptionModelLoadFailed");
const QString kWorkerExited = QStringLiteral("TranscriptionWorkerExited");
const QString kLaneGone = QStringLiteral("worker isolate exited unexpectedly");

void crumb(const QString& text) { diagnostics::AppLog::breadcrumb(QStringLiteral("transcribe: ") + text); }

void signalFailure(const QString& code, const QString& text) {
  diagnostics::TelemetryKeys keys = diagnostics::TelemetryKeys::object();
  keys["tx_engine_failure"] = code.toStdString();
  diagnostics::AppLog::signal(code, text, keys);
}

// The part of a reason after its first ":", or all of it.
QString why(const QString& reason) {
  // "gone:worker exited before handshake" gives "worker exited before handshake"; "timeout" has no
  // colon and comes back whole.
  const qsizetype colon = reason.indexOf(u':');
  return colon < 0 ? reason : reason.mid(colon + 1);
}

QString seconds(milliseconds limit) { return QString::number(limit.count() / 1000); }

PieceAnswer failedAnswer(int chunk, int ticket) { return {chunk, {}, kLaneGone, ticket}; }

// Waits for model loads that a cancel left running, shared by every crew
// started on this thread.
std::vector<Promise<std::monostate>>& staleLeads() {
  static std::vector<Promise<std::monostate>> waits;
  return waits;
}

// Merges several lambdas into one callable, so std::visit picks the branch by the message's type.
// A new type in LaneOutput without a branch of its own fails to compile unless it converts to one
// of these.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// The crew's record of one lane. Its listeners hold it until its ports close.
struct DesktopCrew::Lane {
  explicit Lane(int laneIndex) : index(laneIndex) {}

  const int index;
  const worker::ReceivePort<LaneOutput> messages = worker::ReceivePort<LaneOutput>::open();
  const worker::ReceivePort<std::monostate> ends = worker::ReceivePort<std::monostate>::open();
  const worker::ReceivePort<QString> errors = worker::ReceivePort<QString>::open();
  // The lane's port, or why it never came.
  const Promise<std::variant<worker::MessagePort<LaneInput>, QString>> portArrived;
  // The lane's hello, or its start error text, or why it was lost.
  const Promise<std::variant<CrewHello, QString>> helloArrived;
  const Promise<std::monostate> exited;
  // Pieces sent and not answered: ticket -> (answer, chunk).
  std::map<int, std::pair<Promise<PieceAnswer>, int>> open;
  worker::MessagePort<LaneInput> port;
  // Kept after the lane has ended: runClose hands it to the lead or the janitor when `orphanState`
  // is set.
  qint64 stateAddr = 0;
  bool joined = false;
  bool timedOut = false;
  bool renewing = false;
  // The crew's view, which can turn false before `exited` completes: an error clears it at once,
  // while the end message may still be on its way.
  bool alive = true;
  bool closeSent = false;
  // The worker ended while it held a state and without having been sent a close, so nobody freed
  // that state.
  bool orphanState = false;
  bool disposeOnExit = false;
  std::function<void()> onPort;  // once, when a late port arrives

  bool portKnown() const { return static_cast<bool>(port); }

  // Does nothing without a port and then leaves `closeSent` false, so callers can tell a close
  // that went out from one that still has to wait for the port.
  void sendClose(CrewClose message) {
    if (!portKnown()) return;
    closeSent = true;
    port.post(std::move(message));
  }

  // The map is emptied before the first promise completes, so code woken by a completion can't
  // disturb the loop or find a ticket that is already answered.
  void answerOpen() {
    for (auto& [ticket, entry] : std::exchange(open, {})) entry.first.complete(failedAnswer(entry.second, ticket));
  }

  void dispose() const {
    messages.close();
    ends.close();
    errors.close();
  }
  // While the worker may still end, the ports have to stay open: the end listener is what
  // completes `exited` and then disposes of the lane.
  void disposeWhenGone() {
    if (exited.isCompleted()) {
      dispose();
    } else {
      disposeOnExit = true;
    }
  }
};

namespace {

using Lane = DesktopCrew::Lane;

// What a lane's messages do to the lane itself; the crew's own reactions
// (states) are passed on while the crew lives.
void onLaneMessage(const std::shared_ptr<Lane>& lane, const LaneOutput& message,
                   const std::function<void(qint64)>& onState) {
  std::visit(Overloaded{
                 [&](const worker::MessagePort<LaneInput>& port) {
                   lane->port = port;
                   // A follower that was given up on gets its close as soon as it shows up. A late
                   // lead goes through `onPort` instead, because its close must also free the
                   // context.
                   if (lane->timedOut && lane->index > 0 && !lane->closeSent) lane->sendClose({false, {}});
                   // Cleared before it runs, so it fires once. This also drops the callback's own
                   // hold on the lane, which would otherwise be a cycle.
                   if (lane->onPort) std::exchange(lane->onPort, nullptr)();
                   lane->portArrived.complete(port);
                 },
                 [&](const CrewHello& hello) {
                   lane->stateAddr = hello.stateAddr;
                   lane->helloArrived.complete(hello);
                 },
                 [&](const QString& text) {
                   if (text.startsWith(QStringLiteral("init_error:")) || text.startsWith(QStringLiteral("state_error:"))) {
                     lane->helloArrived.complete(text);
                   }
                 },
                 [&](const PieceAnswer& answer) {
                   // An unknown ticket is dropped. That happens when the lane was declared lost
                   // and its pieces were already answered with an error before this answer was
                   // handled.
                   const auto it = lane->open.find(answer.ticket);
                   if (it == lane->open.end()) return;
                   // Copied out and erased before completion: erasing destroys the map's entry,
                   // and whoever the completion wakes should see the lane with one piece fewer
                   // when choosing where to send next.
                   const Promise<PieceAnswer> promise = it->second.first;
                   lane->open.erase(it);
                   promise.complete(answer);
                 },
                 [&](const CrewState& state) { onState(state.stateAddr); },
             },
             message);
}

// Ends every start-up wait on a lost lane.
void endStartWaits(Lane& lane, const QString& reason) {
  // Must be read before the promises are completed below, as it decides the wording. This function
  // can run twice for a lane, once for an error and once for the end, so the first completion has
  // to stand.
  const bool portCame =
      lane.portArrived.isCompleted() && std::holds_alternative<worker::MessagePort<LaneInput>>(lane.portArrived.value());
  QString text = QStringLiteral("gone:") + reason;
  if (reason == QStringLiteral("exit")) {
    text = portCame ? QStringLiteral("gone:worker exited before it was ready")
                    : QStringLiteral("gone:worker exited before handshake");
  }
  lane.portArrived.complete(text);
  lane.helloArrived.complete(text);
}

// Follows a lead whose start was cancelled, for the rest of its load limit. It takes everything by
// value because it can outlive the crew that started it. Either ending removes the wait, so later
// starts are held up only for that long.
QCoro::Task<void> watchStaleLead(std::shared_ptr<clock::Clock> clock, std::shared_ptr<Lane> lead, milliseconds rest,
                                 CrewSetup setup, MarkCardUnhealthy markCardUnhealthy, Promise<std::monostate> done) {
  const AwakeWait waited = co_await waitActive(clock, lead->exited.gate(), rest);
  if (waited.end == WaitEnd::limit) {
    crumb(QStringLiteral("a model load left after a cancel did not end within its limit"));
    if (setup.gpu && markCardUnhealthy) {
      markCardUnhealthy(QStringLiteral("a model load did not end in time"), setup.deviceName);
    }
  }
  // Off the list before completing, so a start that begins after this completion doesn't wait for
  // a load that is over.
  auto& stale = staleLeads();
  stale.erase(std::remove(stale.begin(), stale.end(), done), stale.end());
  done.complete({});
}

}  // namespace

DesktopCrew::DesktopCrew(CrewSetup setup, std::shared_ptr<async::AsyncGate> cancelled, LaneEntry entry,
                         milliseconds loadLimit, CrewOptions options)
    : setup_(std::move(setup)),
      cancelled_(std::move(cancelled)),
      entry_(std::move(entry)),
      loadLimit_(loadLimit),
      options_(std::move(options)) {}

DesktopCrew::~DesktopCrew() = default;

// Followers that fit beside the lead, whose state is already missing from `freeAfter`. With 4
// pieces, 1200 MB of room and 500 MB a state, 1200 / 500 + 1 = 3 lanes fit, so 2 followers. An
// unknown state size trusts the wanted count; no room means the lead works alone.
int DesktopCrew::followersFor(int pieces, qint64 stateBytes, qint64 freeAfter) {
  if (pieces <= 1) return 0;
  const qint64 room = freeAfter - kCardReserveBytes;
  if (room < 0) return 0;
  if (stateBytes <= 0) return pieces - 1;
  return static_cast<int>(std::min<qint64>(pieces, room / stateBytes + 1)) - 1;
}

QCoro::Task<std::shared_ptr<DesktopCrew>> DesktopCrew::forBook(DesktopEngineChoice choice,
                                                               TranscribeCancelToken& cancelToken, QString language,
                                                               QString modelPath, std::shared_ptr<clock::Clock> clock,
                                                               MarkCardUnhealthy markCardUnhealthy) {
  const Promise<std::monostate> cancelled;
  // The callback holds its own copy of the promise, so a cancel that comes after this coroutine
  // has ended still finds something to complete.
  cancelToken.whenCancelled([cancelled] { cancelled.complete({}); });
  CrewSetup setup{modelPath,
                  language,
                  choice.gpu,
                  choice.gpuOrdinal,
                  choice.dtw,
                  choice.pieces,
                  choice.threads >= 1 ? choice.threads : engineThreadCount(choice.gpu),
                  choice.device};
  CrewOptions options;
  options.clock = std::move(clock);
  options.markCardUnhealthy = markCardUnhealthy;
  // A state size saved with the choice is preferred to the one just measured on the lead; a saved
  // value below 1 counts as none.
  options.extraPieces = [pieces = choice.pieces, saved = choice.stateBytes](qint64 freeAfter, qint64 leadBytes) {
    return followersFor(pieces, saved >= 1 ? saved : leadBytes, freeAfter);
  };
  std::shared_ptr<DesktopCrew> crew;
  std::optional<CrewStartFailure> failed;
  try {
    crew = co_await start(std::move(setup), cancelled.gate(), desktopPieceWorker, kBookLoadLimit, std::move(options));
  } catch (const CrewStartFailure& failure) {
    failed = failure;  // rethrown below: no co_await or rethrow inside a handler
  }
  if (failed) {
    // A cancel is the user's doing and is passed on without a signal. Other failures are
    // signalled, and a failed model load adds the nominal and actual file size, with -1 when the
    // path is no file.
    if (failed->code != kCancelled) {
      QString text = QStringLiteral("model=") + engineModelId(choice.model) + " ";
      if (failed->code == kModelLoadFailed) {
        const QFileInfo file(modelPath);
        text += QStringLiteral("approxMb=") + QString::number(engineModelSpec(choice.model).nominalMiB) +
                " sizeBytes=" + QString::number(file.isFile() ? file.size() : -1) + " ";
      }
      signalFailure(failed->code, text + QStringLiteral("error=") + failed->message);
      // Only a start failure counts against the card. A model that failed to load or a worker that
      // exited leaves its standing alone.
      if (choice.gpu && failed->code == kEngineStartFailed) {
        if (markCardUnhealthy) markCardUnhealthy(QStringLiteral("worker start failed: ") + failed->message, choice.device);
      }
    }
    throw *failed;
  }
  const QString where = !choice.device.isEmpty() ? choice.device
                        : choice.gpu            ? QStringLiteral("the graphics card")
                                                : QStringLiteral("the processor");
  crumb(QString::number(crew->size()) + " pieces (saved " + QString::number(choice.pieces) + ") on " + where);
  co_return crew;
}

QCoro::Task<std::shared_ptr<DesktopCrew>> DesktopCrew::start(CrewSetup setup, std::shared_ptr<async::AsyncGate> cancelled,
                                                             LaneEntry entry, milliseconds loadLimit,
                                                             CrewOptions options) {
  const std::shared_ptr<DesktopCrew> crew(
      new DesktopCrew(std::move(setup), std::move(cancelled), std::move(entry), loadLimit, std::move(options)));
  co_await crew->staleLeadsGone();
  // The lead has to be in first: followers get the context address that its hello brought.
  const JoinOutcome lead = co_await crew->join(0);
  const auto* hello = std::get_if<CrewHello>(&lead);
  if (!hello) {
    const CrewStartFailure failure = co_await crew->leadFailed(crew->lanes_.front(), std::get<NoStart>(lead));
    throw failure;
  }
  // On the processor the setup's count stands. On a card with `extraPieces` the lead's readings
  // decide; two unknown readings of -1 differ by 0, which followersFor treats as an unknown size.
  int followers = crew->setup_.pieces - 1;
  if (crew->setup_.gpu && crew->options_.extraPieces) {
    followers = crew->options_.extraPieces(hello->freeAfter, hello->freeBefore - hello->freeAfter);
  }
  // Followers start one after the other and the first failure ends the series, since the next
  // would meet the same conditions. The crew is still returned, with the lanes it has.
  for (int i = 0; i < followers; ++i) {
    if (co_await crew->addLane() != LaneJoin::joined) break;
  }
  co_return crew;
}

QCoro::Task<std::shared_ptr<DesktopCrew>> DesktopCrew::start(CrewSetup setup, std::shared_ptr<async::AsyncGate> cancelled,
                                                             LaneEntry entry, milliseconds loadLimit) {
  // Not a coroutine: the options are made here, never inside the caller's co_await.
  return start(std::move(setup), std::move(cancelled), std::move(entry), loadLimit, CrewOptions());
}

QCoro::Task<void> DesktopCrew::staleLeadsGone() {
  // Holds the crew across the suspensions; the coroutines below do the same.
  auto self = shared_from_this();
  // A copy: each wait stays alive until this start has seen it end.
  const std::vector<Promise<std::monostate>> stale = staleLeads();
  if (stale.empty()) co_return;
  const Promise<std::monostate> all;
  auto left = std::make_shared<std::size_t>(stale.size());
  // Owns the connections, so they end with this coroutine on every path, the throw included. No
  // signal is missed while connecting, because a wait leaves the list before it completes.
  QObject connections;
  for (const auto& wait : stale) {
    QObject::connect(wait.gate().get(), &async::AsyncGate::done, &connections, [all, left] {
      if (--*left == 0) all.complete({});
    });
  }
  const AwakeWait waited = co_await waitActive(options_.clock, all.gate(), loadLimit_, cancelled_);
  if (waited.end == WaitEnd::cancelled) {
    throw CrewStartFailure(kCancelled, QStringLiteral("cancelled while an earlier model load ends"), false);
  }
  // The limit isn't a failure: the start goes on and accepts two loads side by side.
  if (waited.end == WaitEnd::limit) {
    crumb(QStringLiteral("an earlier model load did not end within this start's limit; this one loads beside it"));
  }
}

void DesktopCrew::listenTo(const std::shared_ptr<Lane>& lane) {
  // The listeners hold the lane strongly but the crew weakly. A lane can thus outlast its crew,
  // and each listener then does the bookkeeping itself so that no wait on the lane stays open.
  const std::weak_ptr<DesktopCrew> weak = weak_from_this();
  lane->messages.listen([weak, lane](const LaneOutput& message) {
    onLaneMessage(lane, message, [&](qint64 address) {
      if (auto crew = weak.lock()) {
        crew->onState(lane, address);
      } else {
        lane->stateAddr = address;
      }
    });
  });
  lane->ends.listen([weak, lane](std::monostate) {
    // Settled before `exited` completes, because runClose collects orphans right after waiting for
    // that.
    if (lane->stateAddr != 0 && !lane->closeSent) lane->orphanState = true;
    lane->exited.complete({});
    if (auto crew = weak.lock()) {
      crew->lost(lane, QStringLiteral("exit"));
    } else {
      lane->alive = false;
      lane->answerOpen();
      endStartWaits(*lane, QStringLiteral("exit"));
    }
    if (lane->disposeOnExit) lane->dispose();
  });
  // An error marks the lane as lost but doesn't complete `exited`. Only the end message proves
  // that the thread is done with the native objects.
  lane->errors.listen([weak, lane](const QString& error) {
    const QString reason = QStringLiteral("isolate_error error=") + error;
    if (auto crew = weak.lock()) {
      crew->lost(lane, reason);
    } else {
      lane->alive = false;
      lane->answerOpen();
      endStartWaits(*lane, reason);
    }
  });
}

// Starts a lane in two steps, port and then hello, each with its own time limit. Index 0 is the
// lead, -1 the janitor, which has no hello and is returned as the lane itself; higher indexes are
// followers.
QCoro::Task<DesktopCrew::JoinOutcome> DesktopCrew::join(int index, std::optional<qint64> contextAddr) {
  auto self = shared_from_this();
  auto lane = std::make_shared<Lane>(index);
  // The janitor stays off the list, so it is neither counted nor given pieces, and runClose has to
  // dispose of it itself.
  if (index != -1) lanes_.push_back(lane);
  listenTo(lane);
  // Address 0 tells the worker to load the model itself, so it must go to the lead alone.
  const qint64 address = index == 0 ? 0 : contextAddr.value_or(contextAddr_);
  const CrewWorkerInit init{setup_, lane->messages.sendPort(), address, index};
  try {
    // The closure carries copies of the entry and the start argument, so the new thread doesn't
    // reach into the crew.
    worker::Worker::spawn(QStringLiteral("piece lane ") + QString::number(index),
                        [entry = entry_, init] { entry(init); }, {lane->ends.sendPort(), lane->errors.sendPort()});
  } catch (const std::exception& e) {
    lane->alive = false;
    // No thread exists, so no end message will come; without this, leadFailed and close() would
    // sit out their full limits.
    lane->exited.complete({});
    co_return NoStart{QStringLiteral("gone:the worker did not spawn: ") + QString::fromUtf8(e.what()), false};
  }
  if (!co_await waitWall(options_.clock, lane->portArrived.gate(), options_.helloTimeout)) {
    lane->timedOut = true;
    co_return NoStart{QStringLiteral("timeout"), false};
  }
  // The promise can also hold a text: endStartWaits puts the reason there when the worker ends
  // before its port arrives.
  if (const auto* reason = std::get_if<QString>(&lane->portArrived.value())) co_return NoStart{*reason, false};
  if (index == -1) co_return lane;
  // One co_await a statement: GCC mishandles temporaries of a co_await
  // inside a conditional expression.
  std::variant<CrewHello, QString> hello;
  if (index == 0) {
    hello = co_await leadHello(lane);
  } else {
    hello = co_await followerHello(lane);
  }
  const auto* joined = std::get_if<CrewHello>(&hello);
  // The `true` records that the port had come, by which leadFailed tells an exit during the load
  // from a worker that never got going.
  if (!joined) co_return NoStart{std::get<QString>(hello), true};
  lane->joined = true;
  if (index == 0) contextAddr_ = joined->contextAddr;
  // One reading of -1 makes the difference meaningless, so 0 stands for unknown.
  stateBytes_.push_back(joined->freeBefore >= 0 && joined->freeAfter >= 0 ? joined->freeBefore - joined->freeAfter : 0);
  lastFreeBytes_ = joined->freeAfter;
  co_return *joined;
}

QCoro::Task<std::variant<CrewHello, QString>> DesktopCrew::leadHello(std::shared_ptr<Lane> lane) {
  auto self = shared_from_this();
  const AwakeWait waited = co_await waitActive(options_.clock, lane->helloArrived.gate(), loadLimit_, cancelled_);
  // Kept for leadFailed, which allows a cancelled load only what is left of the limit.
  leadLoadTime_ = waited.awake;
  switch (waited.end) {
    case WaitEnd::done:
      co_return lane->helloArrived.value();
    case WaitEnd::limit:
      co_return QStringLiteral("load_timeout");
    case WaitEnd::cancelled:
      break;
  }
  co_return kCancelled;
}

QCoro::Task<std::variant<CrewHello, QString>> DesktopCrew::followerHello(std::shared_ptr<Lane> lane) {
  auto self = shared_from_this();
  const AwakeWait waited = co_await waitActive(options_.clock, lane->helloArrived.gate(), options_.helloTimeout);
  if (waited.end == WaitEnd::done) co_return lane->helloArrived.value();
  // The close is queued behind whatever the worker is doing, so a follower that finishes late
  // frees its state and ends instead of joining.
  lane->timedOut = true;
  lane->sendClose({false, {}});
  co_return QStringLiteral("timeout");
}

// Turns the reason into a code and message, and makes sure a lead that is still running will free
// its model. A cancel or an expired load limit returns without waiting for the lane; other reasons
// first wait for its end, up to the load limit.
QCoro::Task<CrewStartFailure> DesktopCrew::leadFailed(std::shared_ptr<Lane> lead, NoStart noStart) {
  auto self = shared_from_this();
  const QString& reason = noStart.reason;
  QString code = kEngineStartFailed;
  QString message = why(reason);
  bool closeNow = false;
  bool waitForEnd = true;
  bool hung = false;
  if (reason == kCancelled) {
    code = kCancelled;
    message = QStringLiteral("cancelled while the model loads");
    closeNow = true;
    waitForEnd = false;
  } else if (reason == QStringLiteral("load_timeout")) {
    message = QStringLiteral("the model did not load within ") + seconds(loadLimit_) + " s";
    closeNow = true;
    waitForEnd = false;
    hung = true;
  } else if (reason == QStringLiteral("timeout")) {
    message = QStringLiteral("the engine did not start within ") + seconds(options_.helloTimeout) + " s";
    if (lead->portKnown()) {
      lead->sendClose({true, {}});
    } else {
      // Without a port the close can't be sent yet. It goes out when the port arrives; the
      // callback holds the lane, not the crew, which may be gone by then.
      lead->onPort = [lead] { lead->sendClose({true, {}}); };
    }
  } else if (reason.startsWith(QStringLiteral("init_error:")) || reason.startsWith(QStringLiteral("state_error:"))) {
    code = kModelLoadFailed;
  } else if (noStart.portArrived) {
    // Checked after the error texts, which also come with `portArrived` set but mean that the
    // worker reported its failure itself.
    code = kWorkerExited;
  }
  if (closeNow) lead->sendClose({true, {}});

  // With a limit of 60 s and a cancel after 20 s, the stale load is watched for another 40 s.
  milliseconds rest = loadLimit_ - leadLoadTime_;
  if (waitForEnd) {
    const AwakeWait waited = co_await waitActive(options_.clock, lead->exited.gate(), loadLimit_, cancelled_);
    if (waited.end == WaitEnd::limit) hung = true;
    rest = loadLimit_ - waited.awake;
  }
  if (lead->exited.isCompleted()) {
    lead->dispose();
  } else {
    crumb(message + "; " +
          (lead->closeSent ? QStringLiteral("the lead frees its model when its load ends")
                           : QStringLiteral("the lead is closed once it hands over its port")));
    lead->disposeWhenGone();
    // A hung lead has already used up its limit, so later starts don't wait for it as well.
    if (!hung && rest > milliseconds{0}) watchStale(lead, rest);
  }
  co_return CrewStartFailure(code, message, hung);
}

void DesktopCrew::watchStale(std::shared_ptr<Lane> lead, milliseconds rest) {
  const Promise<std::monostate> done;
  // Listed before the watcher starts, because the watcher takes this very entry off again. A QCoro
  // task runs without being awaited, so the returned task can be dropped.
  staleLeads().push_back(done);
  watchStaleLead(options_.clock, std::move(lead), rest, setup_, options_.markCardUnhealthy, done);
}

QCoro::Task<LaneJoin> DesktopCrew::addLane() {
  auto self = shared_from_this();
  if (closing_ || contextAddr_ == 0 || lanes_.empty() || !lanes_.front()->alive) co_return LaneJoin::failed;
  // A lane's index is its place in `lanes_`. Lanes that failed stay in the list, so indexes are
  // not reused.
  const JoinOutcome outcome = co_await join(static_cast<int>(lanes_.size()));
  if (std::holds_alternative<CrewHello>(outcome)) co_return LaneJoin::joined;
  const QString reason = std::get<NoStart>(outcome).reason;
  // join() has added the lane by now, so the number counts the lead as piece 1: the first follower
  // is reported as piece 2.
  crumb(QStringLiteral("piece ") + QString::number(lanes_.size()) + " did not start (" + why(reason) + ")");
  co_return reason == QStringLiteral("timeout") ? LaneJoin::hung : LaneJoin::failed;
}

// A renewing lane counts although it has no state: pieces sent to it queue behind the renewal. If
// that fails, the lane answers them with an error.
bool DesktopCrew::usable(const Lane& lane) const {
  return lane.joined && lane.alive && (lane.stateAddr != 0 || lane.renewing);
}

int DesktopCrew::size() const {
  if (closing_) return 0;
  return static_cast<int>(std::count_if(lanes_.begin(), lanes_.end(), [this](const auto& lane) { return usable(*lane); }));
}

int DesktopCrew::capacity() const { return degraded_ ? 1 : size(); }

bool DesktopCrew::degrade() {
  degraded_ = true;
  return true;
}

// Reports at once if the crew is already without lanes, so registering late misses nothing.
void DesktopCrew::whenDead(std::function<void()> callback) {
  onDead_ = std::move(callback);
  sayIfDead();
}

void DesktopCrew::sayIfDead() {
  // Silent while closing, when size() is 0 by design. The flag is set before the callback, which
  // therefore runs once even if it leads back here.
  if (!onDead_ || saidDead_ || closing_ || size() != 0) return;
  saidDead_ = true;
  crumb(QStringLiteral("no piece lane is left"));
  onDead_();
}

// Decides what happens when a lane loses its state. If others can work, the lane is let go. If it
// was the last, it gets one renewal, and a renewal that fails gives it up as well.
void DesktopCrew::onState(const std::shared_ptr<Lane>& lane, qint64 address) {
  const bool wasRenewing = std::exchange(lane->renewing, false);
  lane->stateAddr = address;
  if (address != 0 || !lane->alive || closing_) return;
  // The lane itself no longer counts here, as its address is 0 and its renewing flag has just been
  // cleared; size() covers the other lanes only.
  if (wasRenewing || size() > 0) {
    crumb(QStringLiteral("piece lane ") + QString::number(lane->index) + " has no state; " + QString::number(size()) +
          " left");
    // The lead stays, without a state: it holds the context.
    if (lane->index != 0) lane->sendClose({false, {}});
    sayIfDead();
    return;
  }
  // Set before any further size check, so the crew isn't declared dead while its last lane makes a
  // new state.
  lane->renewing = true;
  lane->port.post(CrewRenew{});
  crumb(QStringLiteral("the engine threw on piece lane ") + QString::number(lane->index) + "; it starts a new state");
}

void DesktopCrew::lost(const std::shared_ptr<Lane>& lane, const QString& reason) {
  // An error and the end that follows both lead here; this guard answers, logs and signals for the
  // first only.
  if (lane->alive) {
    lane->alive = false;
    // Counted before answerOpen empties the map. The lane is already marked dead, so a piece
    // resent from a completion goes to another lane.
    const auto piecesOpen = lane->open.size();
    lane->answerOpen();
    if (lane->joined && !lane->closeSent) {
      crumb(QStringLiteral("piece lane ") + QString::number(lane->index) + " stopped (" + reason + "); " +
            QString::number(size()) + " left");
      // One signal per crew; further losses are only logged.
      if (!std::exchange(exitSignalled_, true)) {
        signalFailure(kWorkerExited, QStringLiteral("model=") + QFileInfo(setup_.modelPath).completeBaseName() +
                                         " kind=" + reason + " lane=" + QString::number(lane->index) +
                                         " piecesOpen=" + QString::number(piecesOpen) +
                                         " left=" + QString::number(size()));
      }
    }
  }
  endStartWaits(*lane, reason);
  sayIfDead();
}

// An idle lane wins at once, otherwise the one with the fewest open pieces, the earlier on a tie.
// Open counts of 2, 1 and 1 pick the second lane. Null when none is usable.
std::shared_ptr<Lane> DesktopCrew::laneFor() const {
  std::shared_ptr<Lane> best;
  for (const auto& lane : lanes_) {
    if (!usable(*lane)) continue;
    if (lane->open.empty()) return lane;
    if (!best || lane->open.size() < best->open.size()) best = lane;
  }
  return best;
}

Promise<PieceAnswer> DesktopCrew::send(const PieceRequest& request) {
  return sendOn(closing_ ? nullptr : laneFor(), request);
}

Promise<PieceAnswer> DesktopCrew::sendToNewest(const PieceRequest& request) {
  std::shared_ptr<Lane> newest;
  if (!closing_) {
    for (const auto& lane : lanes_) {
      if (usable(*lane)) newest = lane;
    }
  }
  return sendOn(newest, request);
}

Promise<PieceAnswer> DesktopCrew::sendOn(const std::shared_ptr<Lane>& lane, const PieceRequest& request) {
  // Numbers are unique across the whole crew and used up even when no lane is there.
  const int ticket = ++lastTicket_;
  const Promise<PieceAnswer> answer;
  if (!lane) {
    // No lane is reported through the promise with the same text as a lost lane, so callers handle
    // both in one place.
    answer.complete(failedAnswer(request.chunk, ticket));
    return answer;
  }
  // Registered before the post, so the answer finds its entry.
  lane->open.emplace(ticket, std::make_pair(answer, request.chunk));
  // The message carries its own copy of the samples.
  lane->port.post(request.withTicket(ticket));
  return answer;
}

Promise<std::monostate> DesktopCrew::close(milliseconds followerWait) {
  if (closing_) return *closing_;
  // Set before runClose begins: from here size() is 0, new pieces are refused and no lane is
  // renewed, and runClose completes this very promise. Later calls get the same promise, and their
  // wait time is ignored.
  closing_.emplace();
  runClose(shared_from_this(), followerWait);
  return *closing_;
}

QCoro::Task<void> DesktopCrew::runClose(std::shared_ptr<DesktopCrew> crew, milliseconds followerWait) {
  const auto clock = crew->options_.clock;
  const auto lanes = crew->lanes_;
  bool allStopped = true;
  // Followers go first because they work in the lead's context. They are waited for in turn, each
  // up to `followerWait`, so three stuck ones can take three times that.
  for (std::size_t i = 1; i < lanes.size(); ++i) {
    const auto& follower = lanes[i];
    if (follower->portKnown() && !follower->closeSent && follower->alive) follower->sendClose({false, {}});
    co_await waitActive(clock, follower->exited.gate(), followerWait);
    if (!follower->exited.isCompleted()) {
      crumb(QStringLiteral("piece lane ") + QString::number(follower->index) +
            " did not stop; the model stays loaded");
      // One follower still running is enough to keep the context loaded, as it may be in the
      // middle of a call on it.
      allStopped = false;
    }
  }
  std::vector<qint64> orphans;
  for (std::size_t i = 1; i < lanes.size(); ++i) {
    // Gathered only after the waits above, since an end seen there can still turn a state into an
    // orphan.
    if (lanes[i]->orphanState) orphans.push_back(lanes[i]->stateAddr);
  }
  if (!lanes.empty()) {
    const auto& lead = lanes.front();
    if (lead->alive) {
      if (lead->portKnown() && !lead->closeSent) lead->sendClose({allStopped, orphans});
      // Bounded: a lead stuck in a native call must not hold the run (and
      // what the run holds) forever. It was told what to free and frees it
      // when the call returns; nothing is freed under it meanwhile.
      co_await waitActive(clock, lead->exited.gate(), followerWait);
      if (!lead->exited.isCompleted()) crumb(QStringLiteral("the lead piece lane did not stop; the model stays loaded"));
    } else {
      co_await waitActive(clock, lead->exited.gate(), followerWait);
      // The lane being lost is not enough, as an error can come before the thread's end. The
      // janitor may free the context only once the lead and all followers have ended.
      if (lead->exited.isCompleted() && allStopped) {
        crumb(QStringLiteral("the lead piece lane is gone; a janitor frees its model"));
        const JoinOutcome outcome = co_await crew->join(-1, crew->contextAddr_);
        if (const auto* janitor = std::get_if<std::shared_ptr<Lane>>(&outcome)) {
          std::vector<qint64> states;
          // The lead's own state is listed too: with the lead gone, the janitor is the only one
          // left to free it.
          if (lead->orphanState) states.push_back(lead->stateAddr);
          states.insert(states.end(), orphans.begin(), orphans.end());
          (*janitor)->sendClose({true, std::move(states)});
          co_await waitActive(clock, (*janitor)->exited.gate(), followerWait);
          (*janitor)->dispose();
        }
      } else {
        crumb(QStringLiteral("the lead piece lane is gone; the model stays loaded"));
      }
    }
  }
  // Completes the pieces that are still open, then closes the ports, which releases the listeners
  // and with them their hold on the lanes.
  for (const auto& lane : lanes) {
    lane->answerOpen();
    lane->dispose();
  }
  crew->closing_->complete({});
}

}  // namespace vn::whisper
