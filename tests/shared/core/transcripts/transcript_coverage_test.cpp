// The coverage model: the merge, cut and gap rules, the marks, the redo
// bookkeeping, completeness, and the state object read and written.
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_coverage_ledger.h"
#include "shared/core/transcripts/transcript_file_writer.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

namespace vn::transcripts {
namespace {

using Json = nlohmann::ordered_json;
using R = TranscriptRange;

// Total serves as both the audio length and the chapter end, with the start at 0, so the chapter
// spans 0 to total. The reference and source fingerprints are the same, and the matches test
// relies on that.
TranscriptCoverage fresh(qint64 total = 20000) {
  return TranscriptCoverage::empty(QString("reference-content:abc"), total, 0, QString("reference-content:abc"),
                                   QString("singleFile"), total);
}

TEST(TranscriptRanges, CutKeepsOnlyLeftoversOfAtLeastOneHundredMs) {
  struct Case {
    R cut;
    TranscriptRanges want;
  };
  const TranscriptRanges failed{{0, 10000}};
  // Cutting 40 to 9950 leaves 40 ms in front and 50 ms behind, both too short to keep, so the
  // whole range goes. Cutting -50 to 9900 leaves exactly 100 ms, which stays. A cut that begins at
  // 10000 only touches the end of the range and removes nothing.
  for (const Case& c : {Case{{5000, 5050}, {{0, 5000}, {5050, 10000}}}, Case{{9950, 10000}, {{0, 9950}}},
                        Case{{40, 9950}, {}}, Case{{10000, 12000}, {{0, 10000}}}, Case{{-50, 9900}, {{9900, 10000}}}}) {
    EXPECT_EQ(cutRange(failed, c.cut), c.want) << c.cut.startMs << "-" << c.cut.endMs;
  }
}

TEST(TranscriptRanges, MergeJoinsGapsOfOneHundredMs) {
  // The input is out of order and holds an empty range. The gap from 10000 to 10080 is 80 ms, so
  // the two long ranges join, and {5, 5} leaves no trace.
  EXPECT_EQ(mergeRanges({{10080, 20000}, {0, 10000}, {5, 5}}), (TranscriptRanges{{0, 20000}}));
  EXPECT_EQ(mergeRanges({{0, 10000}, {10101, 20000}}), (TranscriptRanges{{0, 10000}, {10101, 20000}}));
  // A covered range may run past the window: 20000 to 40000 closes the window's end at 30000, and
  // no gap is reported beyond it.
  EXPECT_EQ(gapsIn(0, 30000, {{5000, 10000}, {20000, 40000}}), (TranscriptRanges{{0, 5000}, {10000, 20000}}));
  EXPECT_EQ(gapsIn(6000, 9000, {{5000, 10000}}), TranscriptRanges{});
}

TEST(TranscriptCoverage, GapsUpToOneHundredMsStillCompleteAChapter) {
  // The 80 ms gap is swallowed when the ranges merge, so completedMs reports the full 20000 and
  // not 19920.
  const auto near = fresh().markCompleted(0, 10000).markCompleted(10080, 20000);
  EXPECT_EQ(near.completedMs(), 20000);
  EXPECT_TRUE(near.covers(0, 20000));
  EXPECT_TRUE(near.isComplete());
  const auto apart = fresh().markCompleted(0, 10000).markCompleted(10101, 20000);
  // The gap is 101 ms here, and the two measures part: completedMs stops at the gap, while
  // coveredMs adds up both ranges, 10000 + 9899 = 19899.
  EXPECT_EQ(apart.completedMs(), 10000);
  EXPECT_EQ(apart.coveredMs(), 19899);
  EXPECT_FALSE(apart.covers(0, 20000));
  EXPECT_FALSE(apart.isComplete());
}

TEST(TranscriptCoverage, StretchesAreClampedIntoTheChapter) {
  const auto c = fresh();
  // A stretch wholly past the chapter end leaves nothing after clamping, so the result equals the
  // unchanged coverage.
  EXPECT_EQ(c.markCompleted(25000, 30000), c);
  EXPECT_EQ(c.markCompleted(-500, 1000).completedRanges, (TranscriptRanges{{0, 1000}}));
  // Ranges are half-open: the start belongs to the range and the end does not.
  EXPECT_TRUE(c.markCompleted(0, 1000).coversPoint(999));
  EXPECT_FALSE(c.markCompleted(0, 1000).coversPoint(1000));
}

TEST(TranscriptCoverage, ADoneStretchCannotFailOrBeSkipped) {
  const auto done = fresh().markCompleted(0, 10000);
  EXPECT_EQ(done.markFailed(2000, 3000), done);
  EXPECT_EQ(done.markSkipped(2000, 3000), done);
  // The failure overlaps the done stretch by 2000 ms. That part is cut away, and only 10000 to
  // 15000 is recorded as failed.
  const auto failed = done.markFailed(8000, 15000);
  EXPECT_EQ(failed.failedRanges, (TranscriptRanges{{10000, 15000}}));
  // The query reaches just 100 ms into the failed range. A gap of that size would be tolerated,
  // but a known failure is not.
  EXPECT_FALSE(failed.covers(9000, 10100));
  EXPECT_TRUE(failed.covers(0, 8000)) << "a failed range only blocks what it touches";
  const auto skipped = done.markSkipped(10000, 20000);
  EXPECT_EQ(skipped.skippedRanges, (TranscriptRanges{{10000, 20000}}));
  EXPECT_TRUE(skipped.awaitsRedoOnly());
  // Completing a stretch also takes it out of the skipped list, so a successful redo needs no
  // separate clearing step.
  const auto redone = skipped.markCompleted(10000, 20000);
  EXPECT_TRUE(redone.failedRanges.empty());
  EXPECT_TRUE(redone.skippedRanges.empty());
  EXPECT_TRUE(redone.isComplete());
}

TEST(TranscriptCoverage, MarkSkippedAddsToSkippedEvenWhenTheFailureWasKnown) {
  const auto once = fresh().markFailed(5000, 8000);
  const auto skipped = once.markSkipped(5000, 8000);
  EXPECT_EQ(skipped.skippedRanges, (TranscriptRanges{{5000, 8000}}));
  // The stretches 0 to 5000 and 8000 to 20000 were never tried, yet this holds. The flag therefore
  // does not mean that the rest of the chapter is done.
  EXPECT_TRUE(skipped.awaitsRedoOnly());
}

TEST(TranscriptCoverage, SettleGivesUpAStretchOnItsThirdPass) {
  auto c = fresh(30000).markCompleted(0, 5000).markSkipped(10000, 20000);
  // Two earlier passes are set by hand over the whole chapter. The failure at 10000 to 20000 falls
  // inside that entry, so the entry goes from 2 to 3 and keeps its full width.
  c.failedAttempts = {{0, 30000, 2}};
  const auto settled = c.settleFailedRuns({{10000, 20000}}, {});
  EXPECT_EQ(settled.failedAttempts, (std::vector<FailedAttempt>{{0, 30000, 3}}));
  EXPECT_TRUE(settled.failedRanges.empty());
  // The stretch 5000 to 10000 was never completed. It counts as covered because the entry given up
  // spans 0 to 30000, which is also why the chapter is complete while it still has holes.
  EXPECT_TRUE(settled.covers(0, 30000));
  EXPECT_TRUE(settled.hasHoles());
  EXPECT_TRUE(settled.isComplete());

  // A stretch in the second list is given up at once: its count becomes 3 with no earlier passes.
  const auto hole = fresh(30000).settleFailedRuns({}, {{5000, 25000}});
  EXPECT_EQ(hole.failedAttempts, (std::vector<FailedAttempt>{{5000, 25000, 3}}));
  EXPECT_TRUE(hole.coversPoint(6000));
}

TEST(TranscriptCoverage, SettleCountsPassesAndForgetsCompletedAttempts) {
  const auto first = fresh(30000).markSkipped(10000, 20000).settleFailedRuns({{10000, 20000}}, {});
  EXPECT_EQ(first.failedAttempts, (std::vector<FailedAttempt>{{10000, 20000, 1}}));
  // The second failure is narrower than the first. It raises the count of the existing 10000 to
  // 20000 entry and does not start an entry of its own.
  const auto second = first.settleFailedRuns({{12000, 18000}}, {});
  EXPECT_EQ(second.failedAttempts, (std::vector<FailedAttempt>{{10000, 20000, 2}}));
  EXPECT_TRUE(second.markCompleted(10000, 20000).settleFailedRuns({}, {}).failedAttempts.empty());
  // An entry that has reached three passes survives settling even when completed ranges cover it,
  // unlike the entry with two passes above.
  auto givenUp = fresh(30000).markCompleted(0, 30000);
  givenUp.failedAttempts = {{0, 1000, 3}};
  EXPECT_EQ(givenUp.settleFailedRuns({}, {}).failedAttempts, givenUp.failedAttempts);
}

TEST(TranscriptCoverage, GivingUpRecordsAHoleInTheProvenance) {
  sync::TranscriptProvenance p;
  p.models = QStringList{"base"};
  p.timing = "dtw";
  // The two calls differ in what they leave in the provenance: markCompletedBy, given no maker,
  // writes a range with no model and the timing "none".
  const auto c = fresh().withProvenance(p).markCompleted(0, 10000).markCompletedBy(10000, 20000);
  ASSERT_TRUE(c.provenance && c.provenance->ranges);
  EXPECT_EQ(c.provenance->ranges->back(), (sync::ProvenanceRange{10000, 20000, std::nullopt, "none"}));
  // Without provenance to extend, the call does not create one.
  EXPECT_FALSE(fresh().markCompletedBy(0, 100).provenance);
}

TEST(TranscriptCoverage, MatchesOnlyTheDescribedAudio) {
  const auto c = fresh().markCompleted(0, 20000);
  const std::optional<QString> fp = QString("reference-content:abc");
  const std::optional<QString> topo = QString("singleFile");
  EXPECT_TRUE(c.matches(fp, 20000, 0, 20000, fp, topo));
  // The chapter end must agree exactly. The 100 ms tolerance for gaps does not apply here, and a
  // single millisecond is a mismatch.
  EXPECT_FALSE(c.matches(fp, 20000, 0, 20001, fp, topo));
  EXPECT_FALSE(c.matches(QString("other"), 20000, 0, 20000, fp, topo));
  // A missing value on the caller's side is a mismatch, not a wildcard.
  EXPECT_FALSE(c.matches(fp, 20000, 0, 20000, std::nullopt, topo));
  EXPECT_FALSE(c.matches(std::nullopt, 20000, 0, 20000, fp, topo));
  EXPECT_FALSE(c.matches(fp, 20000, 0, 20000, fp, QString("")));
  // The ranges are still full; the older timing version alone makes the state neither match nor
  // count as complete.
  auto old = c;
  old.timingVersion = 2;
  EXPECT_FALSE(old.matches(fp, 20000, 0, 20000, fp, topo));
  EXPECT_FALSE(old.isComplete());
}

TEST(TranscriptCoverage, ReadsLenientlyAndFlagsUnusableRangeLists) {
  const auto c = TranscriptCoverage::fromJson(Json::parse(
      R"({"version":3,"timingVersion":3,"totalMs":30000.0,"completedRanges":5,"failedRanges":[{"startMs":0,"endMs":10},)"
      R"({"startMs":"1","endMs":2}],"skippedRanges":[{"startMs":0,"endMs":40000},{"startMs":10,"endMs":20}],)"
      R"("failedAttempts":[{"startMs":0,"endMs":50000,"runs":2},{"startMs":0,"endMs":5,"runs":0}],)"
      R"("canonicalFingerprint":"","sourceTopology":7,"chapterStartMs":"0","extra":true})"));
  // One bad entry does not spoil its list: the failed range with a text start is dropped and its
  // neighbour stays.
  EXPECT_EQ(c.totalMs, 30000);
  EXPECT_TRUE(c.hadInvalidRanges);
  EXPECT_TRUE(c.completedRanges.empty());
  EXPECT_EQ(c.failedRanges, (TranscriptRanges{{0, 10}}));
  // Ranges and attempts treat an end past the 30000 ms total differently. The skipped range ending
  // at 40000 is dropped, while the attempt ending at 50000 is shortened to 30000. The attempt with
  // zero runs is dropped.
  EXPECT_EQ(c.skippedRanges, (TranscriptRanges{{10, 20}}));
  EXPECT_EQ(c.failedAttempts, (std::vector<FailedAttempt>{{0, 30000, 2}}));
  EXPECT_FALSE(c.canonicalFingerprint);
  EXPECT_FALSE(c.sourceTopology);
  EXPECT_EQ(c.chapterStartMs, -1);
  EXPECT_EQ(c.chapterEndMs, -1);
  EXPECT_FALSE(c.isComplete());
  // Numbers written as text are not converted: the total falls back to 0 and the version to -1.
  EXPECT_EQ(TranscriptCoverage::fromJson(Json::parse(R"({"totalMs":"30000"})")).totalMs, 0);
  EXPECT_EQ(TranscriptCoverage::fromJson(Json::parse(R"({"version":"3"})")).version, -1);
}

TEST(TranscriptCoverage, WritesTheFileMembersInOrder) {
  auto c = fresh(20000).markCompleted(0, 5000).withChapterId(QString("ch-1"));
  // The comparison is on the exact text, so member order counts. An empty failedRanges is written
  // as a list, while skippedRanges and failedAttempts are left out when empty.
  EXPECT_EQ(encodeCoverage(c),
            R"({"version":3,"timingVersion":3,"totalMs":20000,"completedMs":5000,"completedRanges":[{"startMs":0,"endMs":5000}],)"
            R"("failedRanges":[],"canonicalFingerprint":"reference-content:abc","sourceFingerprint":"reference-content:abc",)"
            R"("sourceTopology":"singleFile","chapterStartMs":0,"chapterEndMs":20000,"chapterId":"ch-1"})");
  c = c.markSkipped(6000, 9000);
  c.failedAttempts = {{6000, 9000, 1}};
  const Json written = c.toJson();
  // The ordered JSON type keeps insertion order, so back() is the member written last, here
  // skippedRanges.
  EXPECT_EQ(written.back(), Json::parse(R"([{"startMs":6000,"endMs":9000}])"));
  EXPECT_TRUE(written.contains("failedAttempts"));
  EXPECT_EQ(TranscriptCoverage::fromJson(written), c);
}

TEST(TranscriptCoverageLedger, TellsIncompleteRunsAndRedoOnlyRuns) {
  TranscriptCoverageLedger ledger;
  ledger.report(fresh().markCompleted(0, 20000));
  ledger.finishChapter();
  EXPECT_FALSE(ledger.anyIncomplete);
  // Done and skipped together span the chapter. The complete chapter before it does not stop the
  // run from being redo-only.
  ledger.report(fresh().markCompleted(0, 10000).markSkipped(10000, 20000));
  ledger.finishChapter();
  EXPECT_TRUE(ledger.anyIncomplete);
  EXPECT_TRUE(ledger.onlyRedoLeft);
  ledger.beginChapter();
  ledger.finishChapter();
  EXPECT_FALSE(ledger.onlyRedoLeft) << "a chapter that reported nothing is not redo-only";
}

}  // namespace
}  // namespace vn::transcripts
