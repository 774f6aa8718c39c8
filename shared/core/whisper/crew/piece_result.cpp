// One piece's result read through the bindings and freed once read.
#include "shared/core/whisper/crew/piece_result.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/whisper/crew/chunk_words.h"
#include "shared/core/whisper/varnolet_ffi.h"
#include "shared/core/whisper/worker_crumb.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vn::whisper {

namespace {

// Frees a result on every path out of a piece.
struct ResultHold {
  // Null once release has run, which keeps the destructor from freeing the result a second time.
  VnResult* result;
  ~ResultHold() {
    if (result) VarnoletFfi::resultFree(result);
  }
  void release() { VarnoletFfi::resultFree(std::exchange(result, nullptr)); }
};

}  // namespace

void pieceBeginCrumb(const PieceRequest& request, const QString& who) {
  workerCrumb("chunk " + QString::number(request.chunk) + " begin start=" + QString::number(request.startMs) +
              "ms samples=" + QString::number(request.samples.size()) + who);
}

PieceResult takePieceResult(VnResult* result, const PieceRequest& request, const QString& who) {
  ResultHold hold{result};
  if (const std::int32_t code = VarnoletFfi::resultErrCode(hold.result); code != 0) {
    // The message has to be read before release, because the result it comes from is gone
    // afterwards.
    const QString message = VarnoletFfi::resultErrMsg(hold.result);
    hold.release();
    return {{request.chunk, {}, message, request.ticket}, code};
  }
  const std::int32_t words = VarnoletFfi::resultWordCount(hold.result);
  workerCrumb("chunk " + QString::number(request.chunk) + " end words=" + QString::number(words) + who);
  std::vector<VnWordRecord> records;
  // A negative count is raised to 0 first: -1 cast to size_t would ask for an enormous reserve.
  // The loop below then runs zero times.
  records.reserve(static_cast<std::size_t>(std::max(words, 0)));
  for (std::int32_t i = 0; i < words; ++i) {
    // An index without a record is skipped, so the answer can hold fewer words than the breadcrumb
    // reports.
    if (auto record = VarnoletFfi::resultWordAt(hold.result, i)) records.push_back(std::move(*record));
  }
  // The records were moved out of the bridge's answers, so the native result can go before the
  // words are mapped.
  hold.release();
  return {{request.chunk, mapChunkWords(records, request.startMs), std::nullopt, request.ticket}, 0};
}

// Chunk and ticket are taken over from the request, so the sender can match the error to its
// piece.
PieceAnswer thrownPiece(const PieceRequest& request, std::exception_ptr error) {
  return {request.chunk, {},
          diagnostics::AppLog::errorText(error) + "\n" + diagnostics::AppLog::errorTypeName(error), request.ticket};
}

}  // namespace vn::whisper
