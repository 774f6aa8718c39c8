// Transcript and coverage validity.
#include "shared/core/transcripts/transcript_validity.h"

#include "shared/core/sync/transcript_fit.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/util/async/worker_task.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace vn::transcripts {

bool isTranscriptPayloadValid(const nlohmann::ordered_json& payload, qint64 durationMs) {
  if (durationMs < 1) return false;
  const sync::FitResult fit = sync::fitTranscriptToDuration(payload, durationMs, durationMs);
  const auto* fitted = std::get_if<sync::Fitted>(&fit);
  // A payload that fits only after a correction is refused too, because the file on disk would
  // still hold the uncorrected words.
  return fitted && !fitted->changed;
}

// Reads and checks on the calling thread, for code that already runs on a worker, such as the job
// in isTranscriptCoverageComplete.
bool isTranscriptJsonValidNow(const QString& file, qint64 durationMs) {
  if (durationMs < 1) return false;
  try {
    const auto payload = readJsonFile(file, kMaxTranscriptFileBytes);
    return payload && isTranscriptPayloadValid(*payload, durationMs);
  } catch (...) {
    return false;
  }
}

namespace {

// Kept out of the coroutines below: a lambda built inside a coroutine does
// not reliably capture the coroutine's own copies of its parameters.
QCoro::Task<bool> falseOnError(QCoro::Task<bool> task) {
  try {
    // Awaited inside the try, so an exception from the worker job surfaces here and becomes false.
    co_return co_await std::move(task);
  } catch (...) {
    co_return false;
  }
}

// Gives the plain functions below a task to return when the answer is known without a worker.
QCoro::Task<bool> answer(bool value) { co_return value; }

}  // namespace

QCoro::Task<bool> isTranscriptJsonValid(QString file, qint64 durationMs) {
  if (durationMs < 1) return answer(false);
  return falseOnError(async::onWorker([file, durationMs] { return isTranscriptJsonValidNow(file, durationMs); }));
}

QCoro::Task<bool> isTranscriptCoverageComplete(QString stateFile, std::optional<QString> canonicalFingerprint,
                                               qint64 chapterEndMs, qint64 chapterStartMs, qint64 totalMs,
                                               std::optional<QString> sourceFingerprint,
                                               std::optional<QString> sourceTopology) {
  if (totalMs <= 0) return answer(false);
  // Captures copies of all arguments, since the job may run after this function has returned and
  // its parameters are gone.
  return falseOnError(async::onWorker([=] {
    if (!QFileInfo(stateFile).isFile()) return false;
    // The transcript is checked as well, because a state file can claim completeness while the
    // transcript beside it is missing or damaged.
    if (!isTranscriptJsonValidNow(transcriptFileForState(stateFile), totalMs)) return false;
    // Read without the isUsableCoverage filter; matches and isComplete decide here, and a state
    // that does not decode answers false.
    const auto coverage = readCoverageFile(stateFile);
    return coverage &&
           coverage->matches(canonicalFingerprint, chapterEndMs, chapterStartMs, totalMs, sourceFingerprint,
                             sourceTopology) &&
           coverage->isComplete();
  }));
}

}  // namespace vn::transcripts
