// Stable chapter ids, the logical chapter table, the pairing of another
// device's chapters, the coverage of a bundle transcript, and who owns a
// book's transcription.
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/desktop_sync_dao.h"
#include "shared/core/library_sync/book_identity.h"
#include "shared/core/library_sync/bundle_chapter_coverage.h"
#include "shared/core/library_sync/desktop_ownership.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/new_library_file.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

namespace vn::sync {
namespace {

// Only what a case varies is passed in. Without an id the chapter falls back to an index-based
// stable id, and without an end mark it counts as a whole file of its own.
db::BookChapter row(qint64 index, qint64 durationMs, const char* path, QString id = {}, qint64 startMs = 0,
                    std::optional<qint64> endMs = std::nullopt) {
  db::BookChapter c;
  c.bookId = QStringLiteral("b1");
  c.chapterId = std::move(id);
  c.chapterIndex = index;
  c.audioPath = QString::fromLatin1(path);
  c.durationMs = durationMs;
  c.startMs = startMs;
  c.endMs = endMs;
  return c;
}

TEST(BookIdentity, StableIdsAndTheLogicalTable) {
  // A stored id wins over the index, so c7 comes back although the chapter has index 0.
  EXPECT_EQ(stableChapterId(row(0, 1, "a.mp3", "c7")), "c7");
  EXPECT_EQ(stableChapterId(row(0, 1, "a.mp3")), "idx:0");
  EXPECT_EQ(stableChapterId(row(3, 1, "a.mp3")), "idx:3");

  const auto unrooted = vn::test::unrootedPaths();
  // The reference points into the object that unrooted holds, so unrooted has to stay in scope for
  // both timelines.
  const storage::AppPaths& paths = *unrooted;
  // Separate files are laid end to end: 1000, 2000 and 3000 ms give starts of 0, 1000 and 3000 and
  // an end of 6000.
  const auto separate = audio::ChapterTimeline::fromChapters(
      paths, {row(0, 1000, "a.mp3"), row(1, 2000, "b.mp3", "x"), row(2, 3000, "c.mp3")}, 6000);
  const auto table = logicalChapterTable(separate);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[1], (LogicalChapterEntry{"x", 1, 1000, 3000, 2000}));
  EXPECT_EQ(table[2].startMs, 3000);
  EXPECT_EQ(table[2].endMs, 6000);
  // The dumped text is compared, not the parsed value, so the order of the keys is pinned as well.
  EXPECT_EQ(table[0].toJson().dump(), R"({"chapterId":"idx:0","ordinal":0,"startMs":0,"endMs":1000,"durationMs":1000})");

  // Marked chapters of one file last from effective start to effective end,
  // whatever their stored durations say.
  const auto embedded = audio::ChapterTimeline::fromChapters(
      paths, {row(0, 9, "book.m4b", "a", 0, 1500), row(1, 9, "book.m4b", "b", 1500, 4000)}, 4000);
  // The 9 ms stored for both chapters is a decoy. The spans below hold only if the shared path and
  // the marks made this one embedded timeline: 1500 - 0 and 4000 - 1500.
  ASSERT_EQ(embedded.topology(), audio::AudioTopology::embeddedTimeline);
  const auto marked = logicalChapterTable(embedded);
  EXPECT_EQ(marked[0], (LogicalChapterEntry{"a", 0, 0, 1500, 1500}));
  EXPECT_EQ(marked[1], (LogicalChapterEntry{"b", 1, 1500, 4000, 2500}));
}

TEST(BookIdentity, PairsRemoteChaptersWithinFiftyMs) {
  const std::vector<LogicalChapterEntry> local{{"l0", 0, 0, 1000, 1000}, {"l1", 1, 1000, 3000, 2000}};
  // The remote list is given in reverse, so the pairing has to go by ordinal and not by position.
  // Both durations sit exactly on the limit: 2050 against 2000 and 950 against 1000.
  const auto paired = remoteToLocalChapterMap(local, {{"r1", 1, 2050}, {"r0", 0, 950}});
  ASSERT_TRUE(paired);
  EXPECT_EQ(paired->value("r0"), "l0");
  EXPECT_EQ(paired->value("r1"), "l1");
  // One chapter 51 ms off refuses the whole map, although r0 fits exactly.
  EXPECT_FALSE(remoteToLocalChapterMap(local, {{"r0", 0, 1000}, {"r1", 1, 2051}}));
  // A remote chapter without a local partner refuses the map too, even when the others pair.
  EXPECT_FALSE(remoteToLocalChapterMap(local, {{"r0", 0, 1000}, {"r1", 1, 2000}, {"r2", 2, 5}}));
}

TEST(BundleChapterCoverage, CompleteWithHolesGivenUp) {
  transcripts::CoverageExpectation expectation;
  expectation.chapterIndex = 2;
  expectation.chapterId = QStringLiteral("c2");
  expectation.totalMs = 10'000;
  expectation.canonicalFingerprint = QStringLiteral("canon");
  expectation.sourceFingerprint = QStringLiteral("src");
  expectation.sourceTopology = QStringLiteral("separateFiles");
  expectation.chapterEndMs = 10'000;

  // The awaited form is used once here; the cases below call the direct form with the same
  // expectation.
  const auto plain = test::await(completeChapterCoverage(expectation, std::nullopt));
  EXPECT_TRUE(plain.isComplete());
  EXPECT_EQ(plain.chapterId, QString("c2"));
  EXPECT_TRUE(plain.failedAttempts.empty());

  TranscriptProvenance flagged;
  flagged.holes = true;
  const auto whole = completeChapterCoverageNow(expectation, flagged);
  // Holes flagged without ranges cannot be placed, so the whole chapter from 0 to 10'000 becomes
  // one failed attempt, and the coverage still counts as complete.
  EXPECT_EQ(whole.failedAttempts, (std::vector<transcripts::FailedAttempt>{{0, 10'000, 3}}));
  EXPECT_TRUE(whole.isComplete());
  EXPECT_EQ(whole.provenance, flagged);

  TranscriptProvenance ranged;
  // Only ranges whose method is none become failed attempts. The last one runs past the chapter
  // and is cut at chapterEndMs, so 9000 to 12'000 becomes 9000 to 10'000.
  ranged.ranges = std::vector<ProvenanceRange>{
      {0, 2000, QStringLiteral("m"), QStringLiteral("dtw")}, {2000, 3000, std::nullopt, QStringLiteral("none")},
      {9000, 12'000, std::nullopt, QStringLiteral("none")}};
  const auto cut = completeChapterCoverageNow(expectation, ranged);
  EXPECT_EQ(cut.failedAttempts, (std::vector<transcripts::FailedAttempt>{{2000, 3000, 3}, {9000, 10'000, 3}}));
  EXPECT_TRUE(cut.skippedRanges.empty());
}

TEST(DesktopOwnership, TheDaoAnswerFollowsLiveJobsAndTheDesktopNeverOwns) {
  auto db = vn::test::openMemoryLibrary();
  auto dao = std::make_shared<db::DesktopSyncDao>(db->desktopSyncDao());
  test::await(db->customStatement(QStringLiteral("INSERT INTO paired_desktops(id, name, platform, fp_spki_sha256, "
                                                 "pair_id, created_at, last_peer_stamp_ms) VALUES('d', 'PC', 'windows', "
                                                 "'f', 'p', 0, 0)")));
  // The queued state makes this job a live one, which is enough for the DAO to report b1 as owned.
  test::await(db->customStatement(QStringLiteral("INSERT INTO desktop_jobs(id, desktop_id, book_id, kind, origin, state, "
                                                 "created_at, updated_at) VALUES('j', 'd', 'b1', 'transcribe', 'phone', "
                                                 "'queued', 0, 0)")));
  DaoDesktopOwnership owned(dao);
  EXPECT_TRUE(test::await(owned.ownsBook(QStringLiteral("b1"))));
  EXPECT_FALSE(test::await(owned.ownsBook(QStringLiteral("b2"))));
  // It is asked about b1, the book with the live job, so a no here cannot come from a lack of
  // jobs.
  NeverOwns desktop;
  EXPECT_FALSE(test::await(desktop.ownsBook(QStringLiteral("b1"))));
}

}  // namespace
}  // namespace vn::sync
