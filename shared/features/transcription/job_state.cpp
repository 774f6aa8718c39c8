// JobState copies and the job map of the published state.
#include "shared/features/transcription/job_state.h"

#include <algorithm>
#include <cmath>

namespace vn::transcription {

JobState JobState::copyWith(const JobChange& c) const {
  JobState next = *this;
  if (c.model) next.model = *c.model;
  if (c.waitingForModel) next.waitingForModel = *c.waitingForModel;
  if (c.running) next.running = *c.running;
  if (c.done) next.done = *c.done;
  if (c.progress) next.progress = *c.progress;
  if (c.stage) next.stage = *c.stage;
  // Assigned without a test, so a caller that wants the old message or error to survive must pass
  // it again.
  next.message = c.message;
  next.error = c.error;
  if (c.compatibleCopySuggested) next.compatibleCopySuggested = *c.compatibleCopySuggested;
  if (c.wordsProcessed) next.wordsProcessed = *c.wordsProcessed;
  // Both fields are optional in the job as well, so none in the change means "keep": a copy can
  // replace them but not clear them.
  if (c.startedAt) next.startedAt = c.startedAt;
  if (c.activeChapterIdx) next.activeChapterIdx = c.activeChapterIdx;
  next.speedTestFirst = false;
  return next;
}

JobState JobState::withScope(std::optional<ChapterScope> scope) const {
  JobState next = *this;
  next.chapterIdxs = std::move(scope);
  return next;
}

std::optional<std::chrono::seconds> JobState::eta(const QDateTime& now) const {
  if (!startedAt || !running) return std::nullopt;
  const double p = progress;
  // Written as a negated range so that NaN is turned away too; it also keeps the division below
  // clear of zero.
  if (!(p >= 0.03 && p < 1)) return std::nullopt;
  // Whole seconds, fractions dropped.
  const qint64 elapsed = startedAt->msecsTo(now) / 1000;
  // Also catches a negative span, when the clock was set back after the start.
  if (elapsed < 3) return std::nullopt;
  // 60 s spent at progress 0.25 leave 60 * 0.75 / 0.25 = 180 s.
  const double left = static_cast<double>(elapsed) * (1 - p) / p;
  if (!std::isfinite(left) || left <= 0) return std::nullopt;
  return std::chrono::seconds(std::llround(left));
}

// 45 minutes are 2,700,000 ms, so exactly 45 minutes already counts.
bool JobState::shouldNoticeTranscription(qint64 durationMs) { return durationMs > 2'699'999; }

// The pointer leads into this state's own vector and must not outlive it. States made by put() or
// remove() hold their own copies.
const JobState* TranscribeJobsState::job(const QString& bookId) const {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const JobState& j) { return j.bookId == bookId; });
  return it == jobs_.end() ? nullptr : &*it;
}

TranscribeJobsState TranscribeJobsState::put(JobState job) const {
  TranscribeJobsState next = *this;
  auto it = std::find_if(next.jobs_.begin(), next.jobs_.end(), [&](const JobState& j) { return j.bookId == job.bookId; });
  if (it == next.jobs_.end()) {
    next.jobs_.push_back(std::move(job));
  } else {
    *it = std::move(job);
  }
  return next;
}

TranscribeJobsState TranscribeJobsState::remove(const QString& bookId) const {
  TranscribeJobsState next = *this;
  std::erase_if(next.jobs_, [&](const JobState& j) { return j.bookId == bookId; });
  return next;
}

std::vector<JobState> TranscribeJobsState::active() const {
  std::vector<JobState> out;
  for (const JobState& j : jobs_) {
    // Narrower than isActive(): paused and failed jobs are left out.
    if (j.running || j.waitingForModel) out.push_back(j);
  }
  return out;
}

bool JobState::isFailed() const {
  if (stage == QLatin1String(job_stage::kError)) return true;
  // A paused job may carry an error without counting as failed. The stage test above comes first,
  // so stage "error" means failed whatever the flags say.
  return !running && !waitingForModel && stage != QLatin1String(job_stage::kPaused) && error.has_value();
}

bool JobState::isActive() const {
  return running || waitingForModel || stage == QLatin1String(job_stage::kPaused) || isFailed();
}

}  // namespace vn::transcription
