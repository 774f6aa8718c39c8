// Where a book's transcription stands, derived from its job and the coverage
// of its transcript files: one phase for the job, one state per chapter and a
// summary.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "desktop/features/transcription/transcription_tools.h"

#include <optional>
#include <set>
#include <vector>

namespace vn::transcription {

enum class TranscriptionBoardPhase { idle, queued, preparing, downloadingModel, running, paused, failed, waitingOtherWindow };

enum class ChapterState { none, queued, transcribing, paused, partial, done, failed };

struct ChapterStatus {
  int chapterIndex = 0;
  ChapterState state = ChapterState::none;
  double fraction = 0;
  qint64 durationMs = 0;
  qint64 remainingMs = 0;
  bool operator==(const ChapterStatus&) const = default;
};

struct BoardSummary {
  int chapters = 0;
  int done = 0;
  int partial = 0;
  int failed = 0;
  qint64 coveredMs = 0;
  qint64 remainingMs = 0;
  bool operator==(const BoardSummary&) const = default;
};

struct ChapterBoard {
  std::vector<ChapterCoverage> coverage;
  std::vector<ChapterStatus> statuses;
  BoardSummary summary;
  std::optional<repositories::TranscriptionJob> job;
  TranscriptionBoardPhase phase = TranscriptionBoardPhase::idle;

  std::optional<ChapterStatus> statusOf(int chapterIndex) const;
  // 1-based place of the first chapter transcribing or paused.
  std::optional<int> activeOrdinal() const;
  bool operator==(const ChapterBoard&) const = default;
};

TranscriptionBoardPhase boardPhaseOf(const std::optional<repositories::TranscriptionJob>& job);

std::vector<ChapterStatus> deriveChapterStatuses(const std::vector<ChapterCoverage>& coverage,
                                                 const std::optional<repositories::TranscriptionJob>& job);

BoardSummary summarise(const std::vector<ChapterStatus>& statuses, const std::optional<std::set<int>>& scope);

ChapterBoard chapterBoardOf(std::vector<ChapterCoverage> coverage, std::optional<repositories::TranscriptionJob> job);

}  // namespace vn::transcription
