// The stamper: following runs chapter by chapter, the snapshot taken when a
// chapter is left, and the stamp written under the book's lifecycle lock.
#include "shared/features/transcription/run_provenance_stamper.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/storage/book_lifecycle_lock_provider.h"
#include "shared/core/sync/app_version.h"
#include "shared/core/sync/atomic_replace.h"
#include "shared/core/sync/transcript_provenance.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/util/capped_json/capped_json.h"
#include "shared/core/util/async/promise.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace vn::transcription {

using diagnostics::AppLog;
using Json = nlohmann::ordered_json;

// Turns successive job queue states into provenance stamps on coverage files. onJobs keeps one Run
// per running book in runs_; when a run changes chapter or ends, settle takes a snapshot at once
// and starts a detached coroutine, which waits for the book's lock and calls stamp. stamp rewrites
// the coverage file only if both files still match the snapshot. The detached work holds copies
// and the shared Flight instead of the stamper, so it may outlast it, and idle waits on that same
// Flight.
RunProvenanceFailure::RunProvenanceFailure(const QString& errorType)
    : std::runtime_error(("RunProvenanceFailure: " + errorType).toStdString()) {}

// One run of a book, told apart by startedAt: another start time for the same book means a
// restart.
struct RunProvenanceStamper::Run {
  QDateTime startedAt;
  QString modelId;
  // Empty until the run reports an active chapter; a run that ends before that settles nothing.
  std::optional<int> chapter;
};

// The two files as they were when the chapter was left. Coverage is compared byte for byte later,
// the transcript only by size and modification time, so its content is not read.
struct RunProvenanceStamper::Settled {
  QString coveragePath;
  QByteArray coverageBytes;
  QString transcriptPath;
  qint64 transcriptSize = 0;
  QDateTime transcriptModified;
};

// Shared between the stamper and its coroutines, so a stamp that ends after the stamper is gone
// still has a counter to lower.
struct RunProvenanceStamper::Flight {
  int running = 0;
  std::vector<async::Promise<std::monostate>> waiters;

  void ended() {
    // With two stamps under way the first to end leaves 1 and returns; the second reaches 0 and
    // wakes the waiters.
    if (--running > 0) return;
    // The list is emptied before anyone is woken, so an idle call made from a completion joins a
    // new list and not the one being walked.
    for (auto& waiter : std::exchange(waiters, {})) waiter.complete(std::monostate{});
  }
};

namespace {

// Logs the error's type name in place of its message.
void report(std::exception_ptr error) {
  const RunProvenanceFailure failure(AppLog::errorTypeName(error));
  AppLog::error(QString::fromLatin1(RunProvenanceStamper::kLogTag), failure);
}

// The coverage file's bytes; a file larger than a state file may be is
// refused, not read.
QByteArray readCoverage(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("The coverage file cannot be read");
  // Asks for one byte more than the cap: getting it proves the file too large without reading the
  // rest.
  const QByteArray bytes = file.read(transcripts::kMaxStateFileBytes + 1);
  // A failed read also returns an empty array, so only the error state tells it from an empty
  // file.
  if (file.error() != QFileDevice::NoError) throw std::runtime_error("The coverage file cannot be read");
  if (bytes.size() > transcripts::kMaxStateFileBytes) {
    throw std::runtime_error("The coverage file is larger than a state file may be");
  }
  return bytes;
}

void removeQuietly(const QString& path) {
  if (QFileInfo::exists(path)) QFile::remove(path);
}

void writeFlushed(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error("The temporary coverage file cannot be created");
  }
  // The flush brings out buffered write errors here, before the temporary file can replace the
  // real one.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    throw std::runtime_error("The temporary coverage file cannot be written");
  }
  file.close();
}

// The coverage file as the snapshot saw it, stamped; none when it changed or
// needs no stamp.
// A file over the state files' caps is a failure; one that is not JSON
// needs no stamp.
std::optional<QByteArray> stampedText(const QByteArray& bytes, const QString& modelId, const QString& appVersion) {
  cappedjson::OrderedJsonReadResult read = cappedjson::readCappedOrderedJson(
      bytes, cappedjson::JsonCaps{transcripts::kMaxStateFileBytes, transcripts::kMaxFileDepth});
  // Only the two cap errors throw; other read errors go on to the object check below.
  if (read.error == cappedjson::JsonReadError::tooLarge || read.error == cappedjson::JsonReadError::tooDeep) {
    throw std::runtime_error(read.message.toStdString());
  }
  const Json decoded = std::move(read.value);
  if (!decoded.is_object()) return std::nullopt;
  const auto coverage = transcripts::TranscriptCoverage::fromJson(decoded);
  // An existing provenance is kept, so stamping the same chapter twice changes nothing.
  if (!coverage.isComplete() || coverage.provenance) return std::nullopt;
  // The member is added to the decoded document, not to a re-encoded TranscriptCoverage, so
  // members fromJson does not know survive, in their order.
  Json stamped = decoded;
  stamped["provenance"] = sync::desktopRunProvenance(modelId, appVersion).toJson();
  // Compact output; invalid UTF-8 becomes the replacement character, where the default handler
  // would throw.
  const std::string text = stamped.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(text.data(), qsizetype(text.size()));
}

// May run long after the snapshot, once the lock is free, so it first checks that both files are
// unchanged and otherwise ends without an error. The parameters are values because they must live
// in the coroutine's frame across the wait.
QCoro::Task<void> stamp(QString coveragePath, QByteArray coverageBytes, QString transcriptPath, qint64 transcriptSize,
                        QDateTime transcriptModified, QString modelId, QString appVersion) {
  if (!QFileInfo(coveragePath).isFile()) co_return;
  const QByteArray bytes = readCoverage(coveragePath);
  const QFileInfo transcript(transcriptPath);
  if (bytes != coverageBytes || !transcript.isFile() || transcript.size() != transcriptSize ||
      transcript.lastModified() != transcriptModified) {
    co_return;
  }
  const std::optional<QByteArray> text = stampedText(bytes, modelId, appVersion);
  if (!text) co_return;
  const QString temporary = coveragePath + ".tmp-" + QString::number(sync::replaceStampNow());
  // Held back so that the temporary file is removed on success and failure alike before the error
  // goes on.
  std::exception_ptr failure;
  try {
    writeFlushed(temporary, *text);
    // Looked at again after the write, so that a coverage file deleted meanwhile is not brought
    // back.
    if (QFileInfo(coveragePath).isFile()) {
      QCoro::Task<void> replacing = sync::atomicReplace(temporary, coveragePath);
      co_await std::move(replacing);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    removeQuietly(temporary);
  } catch (...) {
    // A failed removal must not hide the failure of the stamp itself.
    diagnostics::ignoreFailure("transcribe.provenance.removeTemporary");
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

RunProvenanceStamper::RunProvenanceStamper(std::function<std::optional<QString>()> booksFolder, QString appVersion,
                                           std::shared_ptr<storage::BookLifecycleLock> locks)
    : booksFolder_(std::move(booksFolder)),
      appVersion_(std::move(appVersion)),
      locks_(std::move(locks)),
      flight_(std::make_shared<Flight>()) {
  if (!locks_) throw std::invalid_argument("RunProvenanceStamper needs the per-book lock table");
}

// Defined here because destroying runs_ needs the complete Run. Runs still open are dropped
// without a stamp.
RunProvenanceStamper::~RunProvenanceStamper() = default;

void RunProvenanceStamper::onJobs(const TranscribeJobsState& state) {
  // Collected first because endRun erases from runs_, which would invalidate the iterator of the
  // loop.
  std::vector<QString> gone;
  for (const auto& [bookId, run] : runs_) {
    if (!state.job(bookId)) gone.push_back(bookId);
  }
  for (const QString& bookId : gone) endRun(bookId);
  for (const JobState& job : state.jobs()) follow(job);
}

void RunProvenanceStamper::follow(const JobState& job) {
  if (!job.running || !job.startedAt) {
    endRun(job.bookId);
    return;
  }
  auto it = runs_.find(job.bookId);
  // A restart seen without a stopped state in between: if the run of 10:00 was in chapter 3 and
  // the job now says 10:05, chapter 3 is settled for the old run and a new Run begins with no
  // chapter.
  if (it != runs_.end() && it->second->startedAt != *job.startedAt) {
    endRun(job.bookId);
    it = runs_.end();
  }
  if (it == runs_.end()) {
    auto run = std::make_unique<Run>();
    run->startedAt = *job.startedAt;
    run->modelId = whisper::engineModelId(job.model);
    it = runs_.emplace(job.bookId, std::move(run)).first;
  }
  Run& run = *it->second;
  // A state without an active chapter keeps the last one: the sequence 4, none, 5 settles chapter
  // 4 once, when 5 appears.
  if (!job.activeChapterIdx || job.activeChapterIdx == run.chapter) return;
  const std::optional<int> previous = run.chapter;
  run.chapter = job.activeChapterIdx;
  if (previous) settle(job.bookId, *previous, run);
}

// Does nothing for a book that is not followed. bookId must not refer to the key inside runs_,
// since it is used after the erase.
void RunProvenanceStamper::endRun(const QString& bookId) {
  auto it = runs_.find(bookId);
  if (it == runs_.end()) return;
  const std::unique_ptr<Run> run = std::move(it->second);
  runs_.erase(it);
  if (run->chapter) settle(bookId, *run->chapter, *run);
}

std::optional<RunProvenanceStamper::Settled> RunProvenanceStamper::snapshot(const QString& bookId, int chapterIndex,
                                                                             const Run& run) const {
  const std::optional<QString> folder = booksFolder_ ? booksFolder_() : std::nullopt;
  if (!folder) return std::nullopt;
  const QDir books(*folder);
  const QString stem = bookId + "." + QString::number(chapterIndex);
  Settled settled;
  settled.coveragePath = books.filePath(stem + ".transcript.state.json");
  const QFileInfo coverage(settled.coveragePath);
  // A file older than the run was not written by it: with a start at 10:00, coverage from 09:50
  // gets no stamp.
  if (!coverage.isFile() || coverage.lastModified() < run.startedAt) return std::nullopt;
  settled.transcriptPath = books.filePath(stem + ".transcript.json");
  const QFileInfo transcript(settled.transcriptPath);
  if (!transcript.isFile()) return std::nullopt;
  settled.coverageBytes = readCoverage(settled.coveragePath);
  settled.transcriptSize = transcript.size();
  settled.transcriptModified = transcript.lastModified();
  return settled;
}

// Reads run only before it returns, so endRun may destroy it right afterwards.
void RunProvenanceStamper::settle(const QString& bookId, int chapterIndex, const Run& run) {
  std::optional<Settled> settled;
  try {
    settled = snapshot(bookId, chapterIndex, run);
  } catch (...) {
    report(std::current_exception());
    return;
  }
  if (!settled) return;
  // Counted before the coroutine starts, so an idle call straight after onJobs already waits for
  // this stamp.
  ++flight_->running;
  // Everything comes in as a parameter because parameters are kept in the coroutine's frame, while
  // captures would die with the lambda when settle returns.
  auto underLock = [](std::shared_ptr<Flight> flight, std::shared_ptr<storage::BookLifecycleLock> locks,
                      QString bookId, Settled settled, QString modelId, QString appVersion) -> QCoro::Task<void> {
    try {
      std::function<QCoro::Task<void>()> action = [settled, modelId, appVersion]() {
        return stamp(settled.coveragePath, settled.coverageBytes, settled.transcriptPath, settled.transcriptSize,
                     settled.transcriptModified, modelId, appVersion);
      };
      QCoro::Task<void> locked = locks->run<void>(bookId, std::move(action));
      co_await std::move(locked);
    } catch (...) {
      report(std::current_exception());
    }
    // Reached after a failure too, since the handler above swallows it; without this the count
    // would stay up and idle would not complete.
    flight->ended();
  };
  diagnostics::runDetached(underLock(flight_, locks_, bookId, std::move(*settled), run.modelId, appVersion_));
}

QCoro::Task<void> RunProvenanceStamper::idle() {
  if (flight_->running == 0) co_return;
  async::Promise<std::monostate> done;
  flight_->waiters.push_back(done);
  co_await done.wait();
}

std::size_t RunProvenanceStamper::stampsInFlight() const { return std::size_t(flight_->running); }

namespace {

// The subscription of stampRunsOf: ends with this object.
struct Following : QObject {
  std::shared_ptr<RunProvenanceStamper> stamper;
};

}  // namespace

std::shared_ptr<void> stampRunsOf(std::shared_ptr<TranscribeJobsController> jobs,
                                  std::shared_ptr<RunProvenanceStamper> stamper) {
  auto following = std::make_shared<Following>();
  following->stamper = stamper;
  // The controller's own connection stores the lambda, so a strong pointer there would keep the
  // controller alive through itself.
  std::weak_ptr<TranscribeJobsController> weak = jobs;
  QObject::connect(jobs.get(), &services::NotifierBase::changed, following.get(), [weak, stamper] {
    if (auto live = weak.lock()) stamper->onJobs(live->state());
  });
  stamper->onJobs(jobs->state());
  return following;
}

const services::Provider<std::shared_ptr<RunProvenanceStamper>> runProvenanceStamperProvider{
    "runProvenanceStamperProvider", [](services::Ref& ref) {
      return std::make_shared<RunProvenanceStamper>(
          [paths = ref.read(storage::appPathsProvider)] { return paths->rememberedBooksFolder(); },
          QLatin1String(sync::kDesktopAppVersion), ref.read(storage::bookLifecycleLockProvider));
    }};

}  // namespace vn::transcription
