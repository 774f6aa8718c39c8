// The board's phase table, the chapter states and the summary.
#include "desktop/features/transcription/board_state.h"

#include <algorithm>
#include <cmath>

namespace vn::transcription {

using repositories::TranscriptionJob;
using repositories::TranscriptionPhase;
using repositories::TranscriptStatus;

// A complete chapter has nothing left even if its covered time falls short of its duration.
// Otherwise the difference is held between 0 and the duration: 12000 covered of 10000 gives 0. The
// inner max keeps the upper bound from going below the lower one on a negative duration, which
// std::clamp does not allow.
qint64 ChapterCoverage::remainingMs() const {
  if (complete) return 0;
  return std::clamp<qint64>(durationMs - coveredMs, 0, std::max<qint64>(durationMs, 0));
}

double ChapterCoverage::fraction() const {
  if (complete) return 1.0;
  // An unknown or zero length counts as nothing covered, which also avoids dividing by zero.
  if (durationMs < 1) return 0.0;
  return std::clamp(static_cast<double>(coveredMs) / static_cast<double>(durationMs), 0.0, 1.0);
}

namespace {

// No scope means the whole book. An empty set is different: it matches no chapter.
bool inScope(const std::optional<std::set<int>>& scope, int chapterIndex) {
  return !scope || scope->contains(chapterIndex);
}

// The order decides: complete wins over a failure mark, and a failure wins over partial coverage.
ChapterState fileState(const ChapterCoverage& c) {
  if (c.complete) return ChapterState::done;
  if (c.failed) return ChapterState::failed;
  if (c.coveredMs < 1) return ChapterState::none;
  return ChapterState::partial;
}

bool isActive(const std::optional<TranscriptionJob>& job) {
  if (!job) return false;
  switch (job->status) {
    case TranscriptStatus::queued:
    case TranscriptStatus::running:
    case TranscriptStatus::paused:
    // A failed job still counts as active, so that activeState can mark the chapter it stopped at.
    case TranscriptStatus::failed: return true;
    default: return false;
  }
}

// The list position of the chapter the job works on, or -1.
int currentPosition(const std::vector<ChapterCoverage>& coverage, const TranscriptionJob& job) {
  int first = -1;
  for (int i = 0; i < static_cast<int>(coverage.size()); ++i) {
    const ChapterCoverage& c = coverage[i];
    if (c.complete || !inScope(job.chapterIdxs, c.chapterIndex)) continue;
    // The chapter named by the job wins at once. If it is complete, out of scope or not given, the
    // first unfinished chapter in scope is used instead.
    if (job.activeChapterIdx && c.chapterIndex == *job.activeChapterIdx) return i;
    if (first < 0) first = i;
  }
  return first;
}

// Chapters that are complete or outside the job's scope are settled first, so the job's status
// affects only those it still has to do.
ChapterState activeState(const ChapterCoverage& c, int i, int current, const TranscriptionJob& job) {
  if (c.complete) return ChapterState::done;
  if (!inScope(job.chapterIdxs, c.chapterIndex)) return fileState(c);
  const bool isCurrent = i == current;
  switch (job.status) {
    case TranscriptStatus::queued: return ChapterState::queued;
    case TranscriptStatus::running:
      // While another window holds the work, the current chapter fails this test and becomes
      // queued on the next line.
      if (isCurrent && job.phase != TranscriptionPhase::waitingOtherWindow) return ChapterState::transcribing;
      // With the current chapter at position 2, positions 3 and up are queued, while an unfinished
      // one at position 1 shows what its file holds.
      if (current < 0 || i >= current) return ChapterState::queued;
      return fileState(c);
    case TranscriptStatus::paused: return isCurrent ? ChapterState::paused : ChapterState::queued;
    case TranscriptStatus::failed: return isCurrent ? ChapterState::failed : fileState(c);
    default: return fileState(c);
  }
}

}  // namespace

TranscriptionBoardPhase boardPhaseOf(const std::optional<TranscriptionJob>& job) {
  using P = TranscriptionBoardPhase;
  if (!job) return P::idle;
  switch (job->status) {
    case TranscriptStatus::none: return P::idle;
    case TranscriptStatus::queued:
      switch (job->phase) {
        case TranscriptionPhase::downloadingModel: return P::downloadingModel;
        case TranscriptionPhase::waitingOtherWindow: return P::waitingOtherWindow;
        case TranscriptionPhase::preparing: return P::preparing;
        default: return P::queued;
      }
    case TranscriptStatus::running:
      if (job->phase == TranscriptionPhase::waitingOtherWindow) return P::waitingOtherWindow;
      // Preparing is shown only until there is progress; after that, a return to this phase still
      // reads as running.
      if (job->phase == TranscriptionPhase::preparing && job->progress <= 0) return P::preparing;
      return P::running;
    case TranscriptStatus::paused: return P::paused;
    case TranscriptStatus::partial:
    case TranscriptStatus::synced: return P::idle;
    case TranscriptStatus::failed: return P::failed;
  }
  return P::idle;
}

std::vector<ChapterStatus> deriveChapterStatuses(const std::vector<ChapterCoverage>& coverage,
                                                 const std::optional<TranscriptionJob>& job) {
  const bool active = isActive(job);
  const int current = active ? currentPosition(coverage, *job) : -1;
  std::vector<ChapterStatus> out;
  out.reserve(coverage.size());
  for (int i = 0; i < static_cast<int>(coverage.size()); ++i) {
    const ChapterCoverage& c = coverage[i];
    const ChapterState state = active ? activeState(c, i, current, *job) : fileState(c);
    out.push_back({c.chapterIndex, state, c.fraction(), c.durationMs, c.remainingMs()});
  }
  return out;
}

BoardSummary summarise(const std::vector<ChapterStatus>& statuses, const std::optional<std::set<int>>& scope) {
  BoardSummary s;
  for (const ChapterStatus& st : statuses) {
    ++s.chapters;
    if (st.state == ChapterState::done) ++s.done;
    if (st.state == ChapterState::partial) ++s.partial;
    if (st.state == ChapterState::failed) ++s.failed;
    // Coverage is summed over all chapters, while the remaining time below counts only those in
    // scope. A fraction of 0.25 of 60000 ms adds 15000.
    s.coveredMs += std::llround(st.fraction * static_cast<double>(st.durationMs));
    if (st.state != ChapterState::done && inScope(scope, st.chapterIndex)) s.remainingMs += st.remainingMs;
  }
  return s;
}

ChapterBoard chapterBoardOf(std::vector<ChapterCoverage> coverage, std::optional<TranscriptionJob> job) {
  ChapterBoard board;
  board.statuses = deriveChapterStatuses(coverage, job);
  board.phase = boardPhaseOf(job);
  // The scope limits the summary only while the job is live. Once the phase is idle, the remaining
  // time covers the whole book again.
  const std::optional<std::set<int>> scope =
      job && board.phase != TranscriptionBoardPhase::idle ? job->chapterIdxs : std::nullopt;
  board.summary = summarise(board.statuses, scope);
  // The moves come last, because the statuses, phase and summary above still read both arguments.
  board.coverage = std::move(coverage);
  board.job = std::move(job);
  return board;
}

std::optional<ChapterStatus> ChapterBoard::statusOf(int chapterIndex) const {
  for (const ChapterStatus& s : statuses) {
    if (s.chapterIndex == chapterIndex) return s;
  }
  return std::nullopt;
}

// The result is a position in the list counted from 1, not a chapter index: the third entry gives
// 3. A queued or failed chapter does not count as active here.
std::optional<int> ChapterBoard::activeOrdinal() const {
  for (int i = 0; i < static_cast<int>(statuses.size()); ++i) {
    if (statuses[i].state == ChapterState::transcribing || statuses[i].state == ChapterState::paused) return i + 1;
  }
  return std::nullopt;
}

}  // namespace vn::transcription
