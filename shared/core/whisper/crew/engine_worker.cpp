// The single engine worker: start-up, pieces and close on its own thread.
#include "shared/core/whisper/crew/engine_worker.h"

#include "shared/core/whisper/crew/desktop_piece_worker.h"
#include "shared/core/whisper/crew/piece_result.h"
#include "shared/core/whisper/engine_threads.h"
#include "shared/core/whisper/varnolet_ffi.h"
#include "shared/core/whisper/worker_crumb.h"

#include <memory>
#include <utility>

namespace vn::whisper {

namespace {

// Serves one model on the thread that runs engineWorker. The worker posts its own port first and
// then loads the model; a failed load posts an error text and closes the port. After a good load
// an Engine holds the context, and each message on the port reaches handle, which answers a piece
// through the reply port or, on the close text, frees the context and closes the port.
class Engine {
 public:
  Engine(const EngineWorkerInit& init, worker::ReceivePort<EngineInput> port, VnContext* context)
      : reply_(init.replyPort),
        port_(std::move(port)),
        context_(context),
        language_(init.language.toUtf8()),
        threads_(engineThreadCount(init.gpu)) {}

  void handle(const EngineInput& message) {
    if (const auto* request = std::get_if<PieceRequest>(&message)) {
      reply_.post(piece(*request));
    } else if (std::get<QString>(message) == QLatin1String(kEngineClose)) {
      workerCrumb(QStringLiteral("worker close"));
      // The exchange clears the member along with the free, so the Engine keeps no address of a
      // freed model.
      VarnoletFfi::free(std::exchange(context_, nullptr));
      port_.close();
    }
  }

 private:
  PieceAnswer piece(const PieceRequest& request) {
    // Both the result and a thrown error are answered from this copy, so the answer carries ticket
    // 0 whatever the request held.
    const PieceRequest untagged = request.withTicket(0);
    try {
      pieceBeginCrumb(untagged, QString());
      return takePieceResult(VarnoletFfi::transcribe(context_, untagged.samples.data(),
                                                     static_cast<std::int32_t>(untagged.samples.size()),
                                                     language_.constData(), threads_, untagged.captionSounds,
                                                     objectAt<VnProgress>(untagged.progress)),
                             untagged, QString())
          .answer;
    } catch (...) {
      // An error becomes the piece's answer instead of leaving handle, so the run still hears
      // about this piece.
      return thrownPiece(untagged, std::current_exception());
    }
  }

  const worker::MessagePort<EngineOutput> reply_;
  const worker::ReceivePort<EngineInput> port_;
  VnContext* context_;
  const QByteArray language_;  // NUL-terminated for the bridge, for the worker's life
  const int threads_;
};

}  // namespace

void engineWorker(const EngineWorkerInit& init) {
  const auto port = worker::ReceivePort<EngineInput>::open();
  init.replyPort.post(port.sendPort());
  workerCrumb("worker init model=" + init.modelPath + " gpu=" + crumbFlag(init.gpu) + " vk=" +
              QString::number(init.vk) + " dtw=" + crumbFlag(init.dtw));
  // Without the graphics card the index passed is -1, even if init.vk holds another value.
  VarnoletFfi::backendsLoad(init.gpu, init.gpu ? init.vk : -1);
  VnContext* context = VarnoletFfi::initEx(init.modelPath, init.gpu, init.dtw, 0);
  if (!context) {
    init.replyPort.post(QString::fromUtf8(kModelLoadFailedText));
    port.close();
    return;
  }
  auto engine = std::make_shared<Engine>(init, port, context);
  // The handler's capture keeps the Engine alive after this function returns.
  port.listen([engine](const EngineInput& message) { engine->handle(message); });
}

}  // namespace vn::whisper
