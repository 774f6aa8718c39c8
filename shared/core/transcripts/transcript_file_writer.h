// Writing a chapter's transcript and coverage state files: the whole text to
// "<target>.tmp-<microseconds>", flushed, then moved over the target with
// atomicReplace through a rename that rides out brief file-system refusals
// (a virus scanner or an indexer holding the file). No file is edited in
// place, and the transcript is always written before its state.
#pragma once

#include "shared/core/sync/atomic_replace.h"
#include "shared/core/transcripts/transcript_word.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

namespace vn::transcripts {

struct TranscriptCoverage;

// Compact UTF-8 JSON without a trailing newline; every "c" is written as a
// number with a fraction part (1.0, 0.873).
QByteArray encodeTranscriptLines(const TranscriptLines& lines);
QByteArray encodeCoverage(const TranscriptCoverage& coverage);

// How long to wait before each further rename attempt.
using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
inline constexpr int kRenameAttempts = 10;
// 25, 50, 100, 200 ms, then 400 ms, before retry 1, 2, 3, 4 and later ones.
std::chrono::milliseconds renameRetryDelay(int retry);

// Retries a rename that fails with a file-system error, up to 10 attempts in
// all; other errors and the tenth failure reach the caller. `sleep` defaults
// to a timer wait and `rename` to the plain rename.
QCoro::Task<void> renameWithRetry(QString file, QString path, Sleep sleep = {}, sync::RenameFile rename = {});

// What the writer asks the run it writes for.
struct PersistChecks {
  // Whether the files may still be written (the book is still there and the
  // run was not cancelled). Empty: always.
  std::function<QCoro::Task<bool>()> mayPersist;
  // Deletes a file just written when its book has gone meanwhile.
  std::function<QCoro::Task<void>(QString target)> removeIfDeleted;
};

// Writes `text` over `target`. False, with nothing written, when the run may
// no longer persist before the write; false, with the new file removed when
// its book is gone, when it may no longer persist after it. A failed write or
// replace deletes the temporary file and rethrows; the old target stays.
// `rename` defaults to renameWithRetry.
QCoro::Task<bool> writeTranscriptFile(QString target, QByteArray text, PersistChecks checks = {},
                                      sync::RenameFile rename = {});

}  // namespace vn::transcripts
