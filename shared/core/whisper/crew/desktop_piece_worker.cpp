// The lane worker: start-up, pieces, renewals and close on the lane's thread.
#include "shared/core/whisper/crew/desktop_piece_worker.h"

#include "shared/core/whisper/crew/lane_devices.h"
#include "shared/core/whisper/crew/piece_result.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine_threads.h"
#include "shared/core/whisper/varnolet_ffi.h"
#include "shared/core/whisper/worker_crumb.h"

#include <algorithm>
#include <memory>

namespace vn::whisper {

namespace {

using worker::ReceivePort;

void clearMarker(const QString& name) {
  if (!DesktopEngine::clearInflightMarker()) workerCrumb(name + QStringLiteral(" GPU marker not deleted"));
}

// One lane's life after its start. The port's listener keeps it alive by shared pointer and feeds
// it one message at a time, so `state_` and `context_` need no lock. A null `state_` is a normal
// condition: pieces are then refused until a renewal brings a new state.
class PieceLane {
 public:
  PieceLane(const CrewWorkerInit& init, ReceivePort<LaneInput> port, VnContext* context, VnState* state)
      : setup_(init.setup),
        reply_(init.replyPort),
        port_(std::move(port)),
        name_(QStringLiteral("worker ") + QString::number(init.index)),
        lead_(init.contextAddr == 0),
        context_(context),
        state_(state),
        language_(init.setup.language.toUtf8()) {}

  void handle(const LaneInput& message) {
    if (const auto* request = std::get_if<PieceRequest>(&message)) {
      reply_.post(piece(*request));
    } else if (std::holds_alternative<CrewRenew>(message)) {
      renew();
    } else if (const auto* close = std::get_if<CrewClose>(&message)) {
      this->close(*close);
    }
  }

 private:
  // An answer goes back on every path, a missing state and a throw included, and carries the
  // request's ticket, by which the crew finds the waiting promise.
  PieceAnswer piece(const PieceRequest& request) {
    if (!state_) return {request.chunk, {}, QString::fromUtf8(kNoEngineState), request.ticket};
    try {
      return transcribe(request);
    } catch (...) {
      return thrownPiece(request, std::current_exception());
    }
  }

  // The first positive thread count wins: with 0 in the request and 4 in the setup, the call runs
  // on 4 threads. Only when both are below 1 does the engine's default for card or processor
  // apply.
  PieceAnswer transcribe(const PieceRequest& request) {
    const QString who = QStringLiteral(" (") + name_ + ")";
    pieceBeginCrumb(request, who);
    // The message is already this lane's own copy of the samples.
    const int threads = request.threads >= 1 ? request.threads
                        : setup_.threads >= 1 ? setup_.threads
                                              : engineThreadCount(setup_.gpu);
    PieceResult read = takePieceResult(
        VarnoletFfi::transcribeWithState(context_, state_, request.samples.data(),
                                         static_cast<std::int32_t>(request.samples.size()), language_.constData(),
                                         threads, request.captionSounds, objectAt<VnProgress>(request.progress)),
        request, who);
    // After this code the state is given up. The CrewState goes out here, before handle() posts
    // the answer, so the crew already knows the lane has no state when the piece's promise
    // completes and won't route a retry to it.
    if (read.code == VN_ERR_EXCEPTION) {
      VarnoletFfi::stateFree(std::exchange(state_, nullptr));
      workerCrumb(name_ + QStringLiteral(" state freed after the engine threw"));
      reply_.post(CrewState{0});
    }
    return std::move(read.answer);
  }

  void renew() {
    // A lane is only asked to renew once it has no state; one it still holds
    // would otherwise be lost.
    if (state_) VarnoletFfi::stateFree(std::exchange(state_, nullptr));
    // The context outlives the failed state, so renewing needs no model load. If this returns
    // null, address 0 is reported, which the crew takes as a failed renewal.
    state_ = VarnoletFfi::stateNew(context_);
    workerCrumb(name_ + QStringLiteral(" new state=") + crumbFlag(state_ != nullptr));
    reply_.post(CrewState{addressOf(state_)});
  }

  void close(const CrewClose& message) {
    workerCrumb(name_ + QStringLiteral(" close"));
    if (state_) VarnoletFfi::stateFree(std::exchange(state_, nullptr));
    // Only the lead acts on the two close fields. States go first, its own above and the listed
    // ones here, because they were made from the context that is freed last.
    if (lead_) {
      for (const qint64 state : message.states) VarnoletFfi::stateFree(objectAt<VnState>(state));
      if (message.freeContext) VarnoletFfi::free(std::exchange(context_, nullptr));
    }
    port_.close();
  }

  const CrewSetup setup_;
  const worker::MessagePort<LaneOutput> reply_;
  const ReceivePort<LaneInput> port_;
  const QString name_;
  const bool lead_;
  VnContext* context_;
  VnState* state_;
  const QByteArray language_;  // NUL-terminated for the bridge, for the lane's life
};

// Ignores everything but a close. The listener holds its own copy of the port so that it can end
// its own listening, and it frees the states before the context they belong to.
void runJanitor(const CrewWorkerInit& init, const ReceivePort<LaneInput>& port) {
  const qint64 contextAddr = init.contextAddr;
  port.listen([port, contextAddr](const LaneInput& message) {
    const auto* close = std::get_if<CrewClose>(&message);
    if (!close) return;
    workerCrumb("janitor frees " + QString::number(close->states.size()) + " states");
    for (const qint64 state : close->states) VarnoletFfi::stateFree(objectAt<VnState>(state));
    if (close->freeContext && contextAddr != 0) VarnoletFfi::free(objectAt<VnContext>(contextAddr));
    port.close();
  });
}

}  // namespace

void desktopPieceWorker(const CrewWorkerInit& init) {
  const auto port = ReceivePort<LaneInput>::open();
  // The port goes out before the slow native work, so the crew can already post a close while the
  // model loads. The lane acts on it once it listens, at the end of this function.
  init.replyPort.post(port.sendPort());
  if (init.index == -1) {
    runJanitor(init, port);
    return;
  }
  const CrewSetup& setup = init.setup;
  const QString name = QStringLiteral("worker ") + QString::number(init.index);
  workerCrumb(name + " init model=" + setup.modelPath + " gpu=" + crumbFlag(setup.gpu) +
              " gpuDevice=" + QString::number(setup.gpuOrdinal) + " dtw=" + crumbFlag(setup.dtw));
  VarnoletFfi::backendsLoad(setup.gpu, -1);
  int ordinal = -1;
  if (setup.gpu) {
    const QStringList descriptions = gpuDescriptions();
    ordinal = gpuOrdinalByName(descriptions, setup.gpuOrdinal, setup.deviceName);
    const bool known = ordinal >= 0 && ordinal < descriptions.size();
    workerCrumb(name + " on gpuDevice=" + QString::number(ordinal) + " " +
                (known ? descriptions[ordinal] : QStringLiteral("?")));
  }
  // The marker covers the native start of context and state. Each way out below clears it, so one
  // that is still there means the start never came back.
  DesktopEngine::writeInflightMarker();
  const bool lead = init.contextAddr == 0;
  VnContext* context = objectAt<VnContext>(init.contextAddr);
  if (lead) {
    // Without a card `ordinal` is -1, which is raised to 0 here; `freeOn` below still gets the -1.
    context = VarnoletFfi::initShared(setup.modelPath, setup.gpu, setup.dtw, std::max(ordinal, 0));
    if (!context) {
      clearMarker(name);
      init.replyPort.post(QString::fromUtf8(kModelLoadFailedText));
      port.close();
      return;
    }
  }
  // Read after the context exists, so the difference between the two readings is the cost of one
  // state without the model. The crew sizes its followers by it.
  const qint64 freeBefore = freeOn(ordinal);
  VnState* state = VarnoletFfi::stateNew(context);
  const qint64 freeAfter = freeOn(ordinal);
  clearMarker(name);
  if (!state) {
    workerCrumb(name + QStringLiteral(" state did not start"));
    // A follower only borrows the context, so it must leave it alone here; the lead is its sole
    // owner at this point, as no hello has given the address away.
    if (lead) VarnoletFfi::free(context);
    init.replyPort.post(QString::fromUtf8(lead ? kLeadStateFailedText : kFollowerStateFailedText));
    port.close();
    return;
  }
  auto lane = std::make_shared<PieceLane>(init, port, context, state);
  // From this hello on the crew knows both addresses. It needs them to free the state and context
  // through another lane if this one dies.
  init.replyPort.post(CrewHello{addressOf(context), freeBefore, freeAfter, addressOf(state)});
  port.listen([lane](const LaneInput& message) { lane->handle(message); });
}

}  // namespace vn::whisper
