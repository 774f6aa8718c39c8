// Whether a chapter's transcript file, and its coverage state with it, can be
// relied on. None of these throws; every failure answers false.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vn::transcripts {

// A decoded transcript is valid for a chapter of `durationMs` (at least 1)
// when fitting it to that length accepts it and changes nothing: well-typed
// words, times inside the chapter, no blank words or control tokens, starts
// in order, and no word ending before an earlier one of the same start.
bool isTranscriptPayloadValid(const nlohmann::ordered_json& payload, qint64 durationMs);

// The file exists, decodes and is a valid payload. Read on a worker.
QCoro::Task<bool> isTranscriptJsonValid(QString file, qint64 durationMs);
bool isTranscriptJsonValidNow(const QString& file, qint64 durationMs);

// The state file and the transcript beside it are both there, the
// transcript is valid for `totalMs`, and the stored coverage matches the
// described audio and is complete. Read on a worker.
QCoro::Task<bool> isTranscriptCoverageComplete(QString stateFile, std::optional<QString> canonicalFingerprint,
                                               qint64 chapterEndMs, qint64 chapterStartMs, qint64 totalMs,
                                               std::optional<QString> sourceFingerprint,
                                               std::optional<QString> sourceTopology);

}  // namespace vn::transcripts
