// TranscriptCoverageLedger: what one book run saw of its chapters'
// coverages, to tell at the end whether the run left anything incomplete and
// whether only redo passes are left. Never stored.
#pragma once

namespace vn::transcripts {

struct TranscriptCoverage;

struct TranscriptCoverageLedger {
  bool chapterOpen = false;
  bool reported = false;
  bool chapterComplete = false;
  bool chapterAwaitsRedoOnly = false;
  bool onlyRedoLeft = true;
  bool anyIncomplete = false;

  void beginChapter();
  // After every state write of the open chapter (opens one when none is).
  void report(const TranscriptCoverage& coverage);
  void finishChapter();
};

}  // namespace vn::transcripts
