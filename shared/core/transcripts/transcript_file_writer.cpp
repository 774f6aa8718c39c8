// Encoding and the temporary-then-replace write of the chapter files.
#include "shared/core/transcripts/transcript_file_writer.h"

#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/transcripts/transcript_coverage.h"

#include <QCoro/QCoroTimer>
#include <QFile>

#include <exception>

namespace vn::transcripts {

namespace {

using Json = nlohmann::ordered_json;

// Dumps without indentation and keeps non-ASCII letters as UTF-8. Bytes that are not valid UTF-8
// become the replacement character instead of making the dump throw, so one bad word cannot stop a
// whole chapter from being saved.
QByteArray encode(const Json& value) {
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(text.data(), qsizetype(text.size()));
}

// An empty std::function throws when called, so an unset check is answered with true here.
QCoro::Task<bool> mayPersist(const PersistChecks& checks) {
  if (!checks.mayPersist) co_return true;
  co_return co_await checks.mayPersist();
}

// Default arguments are not part of a function's type, so renameWithRetry needs this two-argument
// form to serve as a sync::RenameFile.
QCoro::Task<void> retryingRename(QString file, QString path) { return renameWithRetry(file, path); }

void removeIfPresent(const QString& path) {
  if (QFile::exists(path)) QFile::remove(path);
}

}  // namespace

QByteArray encodeTranscriptLines(const TranscriptLines& lines) {
  Json out = Json::array();
  for (const TranscriptWords& line : lines) {
    Json words = Json::array();
    for (const TranscriptWord& word : line) {
      TranscriptWord copy = word;
      if (copy.is_object()) {
        const auto c = copy.find("c");
        // An integer 1 would be dumped as "1"; turned into a double it comes out as "1.0". Only
        // the copy is changed, and a missing or non-numeric "c" is left as it is.
        if (c != copy.end() && c->is_number() && !c->is_number_float()) *c = c->get<double>();
      }
      words.push_back(std::move(copy));
    }
    out.push_back(std::move(words));
  }
  return encode(out);
}

QByteArray encodeCoverage(const TranscriptCoverage& coverage) { return encode(coverage.toJson()); }

std::chrono::milliseconds renameRetryDelay(int retry) {
  static constexpr int kDelays[] = {25, 50, 100, 200, 400};
  // Retries count from 1: retry 3 gives index 2 and 100 ms, and retry 5 and later stay at index 4
  // and 400 ms. Ten failing attempts therefore wait 2375 ms in all.
  const int at = std::clamp(retry, 1, int(std::size(kDelays))) - 1;
  return std::chrono::milliseconds(kDelays[at]);
}

QCoro::Task<void> renameWithRetry(QString file, QString path, Sleep sleep, sync::RenameFile rename) {
  if (!rename) rename = sync::renameFile;
  for (int attempt = 1;; ++attempt) {
    // co_await is not allowed inside a catch handler, so the handler only sets this flag and the
    // wait happens after it.
    bool retry = false;
    try {
      co_await rename(file, path);
      co_return;
    } catch (const platform::FileSystemError&) {
      if (attempt >= kRenameAttempts) throw;
      retry = true;
    }
    if (retry) {
      const auto delay = renameRetryDelay(attempt);
      if (sleep) {
        co_await sleep(delay);
      } else {
        co_await QCoro::sleepFor(delay);
      }
    }
  }
}

QCoro::Task<bool> writeTranscriptFile(QString target, QByteArray text, PersistChecks checks,
                                      sync::RenameFile rename) {
  if (!co_await mayPersist(checks)) co_return false;
  if (!rename) rename = retryingRename;
  const QString tmp = target + QStringLiteral(".tmp-") + QString::number(sync::replaceStampNow());
  // The exception is held so that the temporary file is removed after success and failure alike,
  // before the caller sees the error.
  std::exception_ptr failure;
  try {
    storage::writeFileFlushed(tmp, text);
    co_await sync::atomicReplace(tmp, target, rename);
  } catch (...) {
    failure = std::current_exception();
  }
  removeIfPresent(tmp);
  if (failure) std::rethrow_exception(failure);
  // The book may go or the run may be cancelled while the replace is awaited, so the answer from
  // before the write no longer counts. The target already holds the new text here; whether it is
  // deleted is left to removeIfDeleted.
  if (co_await mayPersist(checks)) co_return true;
  if (checks.removeIfDeleted) co_await checks.removeIfDeleted(target);
  co_return false;
}

}  // namespace vn::transcripts
