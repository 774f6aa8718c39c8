// Building a bundle transcript's coverage.
#include "shared/core/library_sync/bundle_chapter_coverage.h"

#include <algorithm>

namespace vn::sync {

// Marks the whole chapter as completed from 0 to its total, then, when the provenance reports
// holes, records those stretches as failed attempts that were given up. The completed range itself
// stays whole in both cases. The coroutine form wraps the same calculation and does no work of its
// own.
transcripts::TranscriptCoverage completeChapterCoverageNow(const transcripts::CoverageExpectation& expectation,
                                                           const std::optional<TranscriptProvenance>& provenance) {
  const qint64 total = expectation.totalMs;
  transcripts::TranscriptCoverage coverage =
      transcripts::TranscriptCoverage::empty(expectation.canonicalFingerprint, expectation.chapterEndMs,
                                             expectation.chapterStartMs, expectation.sourceFingerprint,
                                             expectation.sourceTopology, total)
          .withChapterId(expectation.chapterId)
          .withProvenance(provenance)
          .markCompleted(0, total);
  if (!provenance || !provenance->hasHoles() || total < 1) return coverage;
  std::vector<transcripts::FailedAttempt> holes;
  for (const ProvenanceRange& range : provenance->ranges.value_or(std::vector<ProvenanceRange>{})) {
    // A range that names a model is not a hole.
    if (range.model) continue;
    const qint64 start = std::max<qint64>(range.startMs, 0);
    // Clamped to the chapter: with a total of 60000, a range of 58000 to 61000 becomes 58000 to
    // 60000, and one starting at 60000 is dropped.
    const qint64 end = std::min(range.endMs, total);
    if (start < end) holes.push_back({start, end, transcripts::FailedAttempt::kGivenUpRuns});
  }
  // Holes were reported but no range could be used, so the whole chapter counts as given up.
  if (holes.empty()) holes.push_back({0, total, transcripts::FailedAttempt::kGivenUpRuns});
  coverage.failedAttempts = std::move(holes);
  coverage.skippedRanges.clear();
  return coverage;
}

QCoro::Task<transcripts::TranscriptCoverage> completeChapterCoverage(transcripts::CoverageExpectation expectation,
                                                                     std::optional<TranscriptProvenance> provenance) {
  co_return completeChapterCoverageNow(expectation, provenance);
}

}  // namespace vn::sync
