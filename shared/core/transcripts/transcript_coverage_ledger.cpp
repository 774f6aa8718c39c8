// The run ledger's chapter bookkeeping.
#include "shared/core/transcripts/transcript_coverage_ledger.h"

#include "shared/core/transcripts/transcript_coverage.h"

namespace vn::transcripts {

// Folds each chapter's outcome into flags for the whole run. report opens a chapter if none is
// open, and a later report replaces the earlier one. finishChapter then updates the run's flags
// and clears the chapter's.
void TranscriptCoverageLedger::beginChapter() {
  chapterOpen = true;
  reported = false;
  chapterComplete = false;
  chapterAwaitsRedoOnly = false;
}

void TranscriptCoverageLedger::report(const TranscriptCoverage& coverage) {
  if (!chapterOpen) beginChapter();
  reported = true;
  chapterComplete = coverage.isComplete();
  chapterAwaitsRedoOnly = coverage.awaitsRedoOnly();
}

void TranscriptCoverageLedger::finishChapter() {
  if (!(chapterOpen && reported && chapterComplete)) {
    anyIncomplete = true;
    // One incomplete chapter that was unreported or needs more than a redo clears this.
    if (!(reported && chapterAwaitsRedoOnly)) onlyRedoLeft = false;
  }
  chapterOpen = false;
  reported = false;
  chapterComplete = false;
  chapterAwaitsRedoOnly = false;
}

}  // namespace vn::transcripts
