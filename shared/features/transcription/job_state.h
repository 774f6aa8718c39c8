// The job queue's records: one JobState per book, the published
// TranscribeJobsState, and the answer of an enqueue.
#pragma once

#include "shared/core/prefs/engine_models/engine_model.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>
#include <set>
#include <vector>

namespace vn::transcription {

using ChapterScope = std::set<int>;

// The queue's own stage words; the engine's are those of its progress events.
namespace job_stage {
inline constexpr char kWaitingForModel[] = "waiting_for_model";
inline constexpr char kQueued[] = "queued";
inline constexpr char kStarting[] = "starting";
inline constexpr char kPaused[] = "paused";
inline constexpr char kAwaitsRedo[] = "awaits_redo";
inline constexpr char kError[] = "error";
inline constexpr char kDone[] = "done";
}  // namespace job_stage

// The queue's own error codes and markers.
namespace job_code {
inline constexpr char kModelUnavailable[] = "model_unavailable";
inline constexpr char kModelDownloadFailed[] = "model_download_failed";
inline constexpr char kTranscriptionFailed[] = "transcription_failed";
inline constexpr char kTranscriptionStalled[] = "transcription_stalled";
inline constexpr char kModelMissingPending[] = "model_missing:pending";
}  // namespace job_code

// The fields a copy may change. `message` and `error` are none in the copy
// unless given here.
struct JobChange {
  std::optional<whisper::EngineModel> model = std::nullopt;
  std::optional<bool> waitingForModel = std::nullopt;
  std::optional<bool> running = std::nullopt;
  std::optional<bool> done = std::nullopt;
  std::optional<double> progress = std::nullopt;
  std::optional<QString> stage = std::nullopt;
  std::optional<QString> message = std::nullopt;
  std::optional<QString> error = std::nullopt;
  std::optional<bool> compatibleCopySuggested = std::nullopt;
  std::optional<qint64> wordsProcessed = std::nullopt;
  std::optional<QDateTime> startedAt = std::nullopt;
  std::optional<int> activeChapterIdx = std::nullopt;
};

struct JobState {
  QString bookId;
  whisper::EngineModel model = whisper::EngineModel::multilingual;
  bool waitingForModel = false;
  bool running = false;
  bool done = false;
  double progress = 0;
  QString stage = job_stage::kQueued;
  std::optional<QString> message;
  std::optional<QString> error;
  bool compatibleCopySuggested = false;
  qint64 wordsProcessed = 0;
  std::optional<QDateTime> startedAt;
  std::optional<ChapterScope> chapterIdxs;  // none: the whole book
  std::optional<int> activeChapterIdx;
  bool speedTestFirst = false;

  bool operator==(const JobState&) const = default;

  // Keeps every field not given except message and error (none unless
  // given) and speedTestFirst (always false); the book and scope always stay.
  JobState copyWith(const JobChange& change) const;
  // The same job over another scope; every other field kept.
  JobState withScope(std::optional<ChapterScope> scope) const;

  // The time left of a running job from its pace so far: none before 3 s,
  // below 3 % or at the end.
  std::optional<std::chrono::seconds> eta(const QDateTime& now) const;
  // A book from 45 minutes up is long enough to tell the user before it starts.
  static bool shouldNoticeTranscription(qint64 durationMs);
  // Stage "error", or stopped with an error while neither paused nor
  // waiting for its model.
  bool isFailed() const;
  // Running, waiting for its model, paused or failed.
  bool isActive() const;
};

// Immutable; jobs in the order their books first entered it.
class TranscribeJobsState {
 public:
  const std::vector<JobState>& jobs() const { return jobs_; }
  const JobState* job(const QString& bookId) const;

  // A copy with `job` under its book, keeping an earlier job's place.
  TranscribeJobsState put(JobState job) const;
  TranscribeJobsState remove(const QString& bookId) const;
  // The jobs running or waiting for their model, in order; the computer is
  // kept awake while there are any.
  std::vector<JobState> active() const;

  bool operator==(const TranscribeJobsState&) const = default;

 private:
  std::vector<JobState> jobs_;
};

enum class EnqueueResult { enqueued, alreadyInFlight, nothingToDo, pausedByUser, ownedByDesktop };

}  // namespace vn::transcription
