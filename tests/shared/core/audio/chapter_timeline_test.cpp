// The chapter timeline: layout choice, collapse into one logical chapter, and
// the conversions between global, chapter and source positions.
#include "shared/core/audio/chapter_timeline.h"

#include "shared/core/storage/app_paths.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::audio {
namespace {

using db::BookChapter;

// The paths object given here has no books folder, so stored paths compare exactly as written. A
// test that needs re-rooting has to call fromChapters itself. durationMs is the length of the
// whole book and is independent of the chapter durations, which lets tests make the two disagree.
ChapterTimeline timelineOf(std::vector<BookChapter> chapters, qint64 durationMs) {
  return ChapterTimeline::fromChapters(*vn::test::unrootedPaths(), std::move(chapters), durationMs);
}

// Rows that keep the default path share one file, and without an end they carry no usable range,
// so several of them form a singleFile layout. The index is zero-based but the title counts from
// one: index 0 gives id "c0" and title "Chapter 1".
BookChapter chapter(qint64 index, qint64 durationMs, QString path = QStringLiteral("book.mp3"),
                    std::optional<QString> sourceId = std::nullopt, qint64 startMs = 0,
                    std::optional<qint64> endMs = std::nullopt) {
  BookChapter c;
  c.bookId = QStringLiteral("b1");
  c.chapterId = QStringLiteral("c%1").arg(index);
  c.chapterIndex = index;
  c.title = QStringLiteral("Chapter %1").arg(index + 1);
  c.audioPath = std::move(path);
  c.audioSourceId = std::move(sourceId);
  c.durationMs = durationMs;
  c.startMs = startMs;
  c.endMs = endMs;
  return c;
}

// The duration follows from the range, so 1500 to 2500 gives 1000. A row without an end gets
// duration 0, which leaves its length unknown.
BookChapter ranged(qint64 index, qint64 startMs, std::optional<qint64> endMs) {
  return chapter(index, endMs ? *endMs - startMs : 0, QStringLiteral("book.m4b"), std::nullopt, startMs, endMs);
}

// Equal lengths on three paths put the global chapter starts at 0, 1000 and 2000 and the end at
// 3000.
std::vector<BookChapter> threeSeparate() {
  return {chapter(0, 1000, "a.mp3"), chapter(1, 1000, "b.mp3"), chapter(2, 1000, "c.mp3")};
}

// Two kinds of uncovered time are built in: a gap from 1000 to 1500 between the chapters and a
// tail from 2500 to 3000 after the last one.
ChapterTimeline embedded() {
  return timelineOf({ranged(0, 0, 1000), ranged(1, 1500, 2500)}, 3000);
}

TEST(ChapterTimelineTopology, ChosenFromSourcesAndRanges) {
  struct Case {
    const char* name;
    std::vector<BookChapter> chapters;
    qint64 durationMs;
    AudioTopology expected;
  };
  // With several rows on one file, embeddedTimeline needs every range to have an end, be
  // non-empty, start at zero or later and not begin before the previous one ends. A single bad row
  // drops the whole book to singleFile. Rows are judged in list order and not sorted first, which
  // is why "reordered" fails although its two ranges are sound in themselves.
  const std::vector<Case> cases = {
      {"no chapters", {}, 0, AudioTopology::singleFile},
      {"one chapter", {chapter(0, 500)}, 500, AudioTopology::singleFile},
      {"two files", {chapter(0, 500, "a.mp3"), chapter(1, 500, "b.mp3")}, 1000, AudioTopology::separateFiles},
      {"different paths, no source ids",
       {ranged(0, 0, 1000), chapter(1, 1000, "other.mp3", std::nullopt, 1000, 2000)},
       2000, AudioTopology::separateFiles},
      {"touching ranges", {ranged(0, 0, 1000), ranged(1, 1000, 2000)}, 2000, AudioTopology::embeddedTimeline},
      {"gap between ranges", {ranged(0, 0, 1000), ranged(1, 1500, 2500)}, 3000, AudioTopology::embeddedTimeline},
      {"overlap", {ranged(0, 0, 1000), ranged(1, 900, 2000)}, 2000, AudioTopology::singleFile},
      {"missing end", {ranged(0, 0, 1000), ranged(1, 1000, std::nullopt)}, 2000, AudioTopology::singleFile},
      {"empty range", {ranged(0, 0, 0), ranged(1, 0, 0)}, 2000, AudioTopology::singleFile},
      {"negative start", {ranged(0, -5, 1000), ranged(1, 1000, 2000)}, 2000, AudioTopology::singleFile},
      {"reordered", {ranged(0, 1000, 2000), ranged(1, 0, 1000)}, 2000, AudioTopology::singleFile},
      // The source end grows with the marks, so a range past the stored
      // duration still counts.
      {"ends after the book", {ranged(0, 0, 1000), ranged(1, 1000, 2500)}, 2000, AudioTopology::embeddedTimeline},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(timelineOf(c.chapters, c.durationMs).topology(), c.expected) << c.name;
  }
}

TEST(ChapterTimelineTopology, SourceIdsDecideBeforePaths) {
  // The same non-empty source id shares a file whatever the paths say.
  auto a = chapter(0, 1000, "x.mp3", QStringLiteral("src"), 0, 1000);
  // The ranges touch at 1000, so the layout depends only on whether both rows count as one file.
  auto b = chapter(1, 1000, "y.mp3", QStringLiteral("src"), 1000, 2000);
  EXPECT_EQ(timelineOf({a, b}, 2000).topology(), AudioTopology::embeddedTimeline);
  // An empty id counts as none, so the paths compare.
  a.audioSourceId = QString();
  // The optional still holds a value here, a null QString, so testing only for its presence would
  // wrongly treat both rows as sharing a source.
  b.audioSourceId = QString();
  EXPECT_EQ(timelineOf({a, b}, 2000).topology(), AudioTopology::separateFiles);
  EXPECT_EQ(ChapterTimeline::physicalSourceKey(*vn::test::unrootedPaths(), chapter(0, 1, "x.mp3", QStringLiteral("src"))),
            QStringLiteral("reference:src"));
}

TEST(ChapterTimelineTopology, PathsCompareAfterReRooting) {
  // Before the books folder is known the stored paths are compared as they are.
  EXPECT_EQ(ChapterTimeline::physicalSourceKey(*vn::test::unrootedPaths(), chapter(0, 1, "/old/books/x.mp3")),
            QStringLiteral("path:/old/books/x.mp3"));
  // The two rows differ only in their folder and their ranges touch, so the same data can give
  // either layout depending on how the paths resolve.
  const std::vector<BookChapter> moved{chapter(0, 1000, "/old/x.mp3", std::nullopt, 0, 1000),
                                       chapter(1, 1000, "/new/x.mp3", std::nullopt, 1000, 2000)};
  EXPECT_EQ(timelineOf(moved, 2000).topology(), AudioTopology::separateFiles);
  // Once the paths remember their books folder, both rows name its one file.
  QTemporaryDir dir;
  const std::shared_ptr<storage::AppPaths> rooted = test::pathsIn(dir.filePath(QStringLiteral("support")));
  // This has to run before the keys are computed, because the folder it returns is the prefix they
  // are expected to carry.
  const QString books = rooted->initBooksDir();
  EXPECT_EQ(ChapterTimeline::physicalSourceKey(*rooted, moved[1]), QStringLiteral("path:") + books + "/x.mp3");
  EXPECT_EQ(ChapterTimeline::fromChapters(*rooted, moved, 2000).topology(), AudioTopology::embeddedTimeline);
}

TEST(ChapterTimelineTopology, NamesAreTheStoredTexts) {
  EXPECT_EQ(audioTopologyName(AudioTopology::singleFile), "singleFile");
  EXPECT_EQ(audioTopologyName(AudioTopology::separateFiles), "separateFiles");
  EXPECT_EQ(audioTopologyName(AudioTopology::embeddedTimeline), "embeddedTimeline");
}

TEST(ChapterTimelineLogical, CollapsesRowsOnOneUnmarkedFile) {
  auto first = chapter(0, 700, "book.mp3");
  first.lastPositionMs = 400;
  first.completedAt = QDateTime::fromSecsSinceEpoch(1700000000);
  // None of the three rows has an end, so they can't be split within book.mp3.
  const auto timeline = timelineOf({first, chapter(1, 900), chapter(2, 300)}, 5000);
  ASSERT_EQ(timeline.topology(), AudioTopology::singleFile);
  const auto logical = timeline.logicalChapters();
  // An assertion that stops the test is needed, since indexing an empty vector below would be
  // undefined.
  ASSERT_EQ(logical.size(), 1u);
  EXPECT_EQ(logical[0].chapterId, first.chapterId);
  EXPECT_EQ(logical[0].title, first.title);
  EXPECT_EQ(logical[0].completedAt, first.completedAt);
  // A known book duration wins over both the first row's 700 and the rows' sum of 1900.
  EXPECT_EQ(logical[0].durationMs, 5000);
  EXPECT_EQ(logical[0].startMs, 0);
  EXPECT_EQ(logical[0].endMs, std::nullopt);
  EXPECT_EQ(logical[0].lastPositionMs, 400);
}

TEST(ChapterTimelineLogical, UnknownBookDurationTakesTheLongestRow) {
  auto first = chapter(0, 700, "book.mp3");
  // The position lies beyond every row's duration, so it must be clamped once 900 is chosen.
  first.lastPositionMs = 5000;
  const auto logical = timelineOf({first, chapter(1, 900), chapter(2, 300)}, 0).logicalChapters();
  ASSERT_EQ(logical.size(), 1u);
  EXPECT_EQ(logical[0].durationMs, 900);      // the longest, not the sum
  EXPECT_EQ(logical[0].lastPositionMs, 900);  // clamped into the duration
}

TEST(ChapterTimelineLogical, OtherLayoutsKeepTheirRows) {
  // A lone chapter is also singleFile, yet its row comes back unchanged and is not rebuilt.
  const auto one = timelineOf({chapter(0, 500)}, 500);
  EXPECT_EQ(one.logicalChapters(), one.chapters());
  EXPECT_TRUE(timelineOf({}, 0).logicalChapters().empty());
  const auto separate = timelineOf(threeSeparate(), 3000);
  EXPECT_EQ(separate.logicalChapters(), threeSeparate());
  EXPECT_EQ(embedded().logicalChapters().size(), 2u);
}

TEST(ChapterTimelineGlobal, ChapterForGlobalPosition) {
  const auto timeline = timelineOf(threeSeparate(), 3000);
  // Each entry maps a global position to an ordinal and a position within that chapter. A start
  // belongs to its own chapter, so 1000 gives {1, 0} and not {0, 1000}. Past the end the result
  // stays at the end of the last chapter: 5000 becomes {2, 1000}.
  const std::vector<std::pair<qint64, std::pair<int, qint64>>> cases = {
      {0, {0, 0}}, {999, {0, 999}}, {1000, {1, 0}}, {2999, {2, 999}}, {5000, {2, 1000}}, {-5, {0, 0}},
  };
  for (const auto& [global, expected] : cases) {
    EXPECT_EQ(timeline.chapterForGlobalPosition(global), expected) << global;
  }
  // Ordinal 0 comes back even though there is no row to index, so callers must check for an empty
  // timeline first.
  EXPECT_EQ(timelineOf({}, 0).chapterForGlobalPosition(1234), (std::pair<int, qint64>{0, 0}));
}

TEST(ChapterTimelineGlobal, GlobalPositionForChapter) {
  const auto timeline = timelineOf(threeSeparate(), 3000);
  EXPECT_EQ(timeline.globalPositionForChapter(0, 0), 0);
  EXPECT_EQ(timeline.globalPositionForChapter(1, 250), 1250);
  // The ordinal is clamped to 2 and the offset kept: 2000 + 500.
  EXPECT_EQ(timeline.globalPositionForChapter(7, 500), 2500);   // the last chapter
  EXPECT_EQ(timeline.globalPositionForChapter(-3, 500), 500);   // the first chapter
  // The result 2000 is also where the third chapter starts, so converting it back doesn't return
  // to ordinal 1.
  EXPECT_EQ(timeline.globalPositionForChapter(1, 5000), 2000);  // at most the chapter's end
  EXPECT_EQ(timeline.globalPositionForChapter(1, -50), 1000);
  EXPECT_EQ(timeline.globalDurationMs(), 3000);
  // Unlike the opposite conversion, this one throws on an empty timeline, even when the book has a
  // duration.
  EXPECT_THROW(timelineOf({}, 1000).globalPositionForChapter(0, 0), std::out_of_range);
}

TEST(ChapterTimelineGlobal, NegativeDurationsCountAsZero) {
  const auto timeline =
      timelineOf({chapter(0, 1000, "a.mp3"), chapter(1, -400, "b.mp3"), chapter(2, 1000, "c.mp3")}, 0);
  EXPECT_EQ(timeline.globalDurationMs(), 2000);
  EXPECT_EQ(timeline.globalPositionForChapter(2, 10), 1010);
  // The chapter has no length, so the offset 10 is clamped to 0 and only its start at 1000
  // remains.
  EXPECT_EQ(timeline.globalPositionForChapter(1, 10), 1000);
  // Chapters 1 and 2 both start at 1000, and the lookup passes over the zero-length one.
  EXPECT_EQ(timeline.chapterForGlobalPosition(1000), (std::pair<int, qint64>{2, 0}));
}

TEST(ChapterTimelineSource, EmbeddedConversions) {
  const auto timeline = embedded();
  ASSERT_EQ(timeline.topology(), AudioTopology::embeddedTimeline);
  // The book duration exceeds the last chapter end of 2500, so it sets the source end.
  EXPECT_EQ(timeline.sourceEndMs(), 3000);
  EXPECT_EQ(timeline.chapterForSourcePosition(1200), 0);  // the gap belongs to the chapter before it
  EXPECT_EQ(timeline.localPositionForSource(0, 1200), 1000);
  EXPECT_EQ(timeline.chapterForSourcePosition(2800), 1);  // past the last end: the last chapter
  // The offset 2800 - 1500 = 1300 is limited to the chapter's length of 1000.
  EXPECT_EQ(timeline.localPositionForSource(1, 2800), 1000);
  EXPECT_EQ(timeline.sourcePositionForChapter(1, 400), 1900);
  EXPECT_EQ(timeline.sourcePositionForChapter(1, 4000), 2500);
  EXPECT_EQ(timeline.sourcePositionForChapter(1, -10), 1500);
  EXPECT_EQ(timeline.chapterForSourcePosition(-50), 0);
  EXPECT_EQ(timeline.chapterForSourcePosition(1500), 1);
  EXPECT_EQ(timeline.effectiveStartMs(1), 1500);
  EXPECT_EQ(timeline.effectiveEndMs(1), 2500);
  // Ordinal 9 is clamped to the last chapter, giving 2500 - 1500.
  EXPECT_EQ(timeline.effectiveDurationMs(9), 1000);
}

TEST(ChapterTimelineSource, StartBeforeTheFirstChapterBelongsToIt) {
  const auto timeline = timelineOf({ranged(0, 500, 1000), ranged(1, 1000, 2000)}, 2000);
  ASSERT_EQ(timeline.topology(), AudioTopology::embeddedTimeline);
  EXPECT_EQ(timeline.chapterForSourcePosition(100), 0);
  // The raw offset would be 100 - 500 = -400, so it is raised to 0.
  EXPECT_EQ(timeline.localPositionForSource(0, 100), 0);
}

TEST(ChapterTimelineSource, OtherLayoutsStartEveryItemAtZero) {
  const auto timeline =
      timelineOf({chapter(0, 1000, "a.mp3"), chapter(1, 0, "b.mp3"), chapter(2, 1000, "c.mp3")}, 4000);
  ASSERT_EQ(timeline.topology(), AudioTopology::separateFiles);
  EXPECT_EQ(timeline.effectiveStartMs(2), 0);
  EXPECT_EQ(timeline.effectiveEndMs(0), 1000);
  EXPECT_EQ(timeline.effectiveEndMs(1), 4000);  // unknown chapter length: the book's
  EXPECT_EQ(timeline.sourcePositionForChapter(0, 600), 600);
  EXPECT_EQ(timeline.localPositionForSource(2, 700), 700);
  // With separate files a source position alone can't tell which file it belongs to, so the answer
  // is 0 whatever the value.
  EXPECT_EQ(timeline.chapterForSourcePosition(2500), 0);
}

TEST(ChapterTimelineSource, EmptyTimeline) {
  const auto timeline = timelineOf({}, 1234);
  EXPECT_EQ(timeline.clampOrdinal(5), 0);
  EXPECT_EQ(timeline.chapterForSourcePosition(100), 0);
  // The global duration is summed from the chapters and ignores the book's 1234, while the source
  // end starts from it.
  EXPECT_EQ(timeline.globalDurationMs(), 0);
  EXPECT_EQ(timeline.sourceEndMs(), 1234);
  EXPECT_EQ(timelineOf({}, -7).sourceEndMs(), 0);
}

TEST(ChapterTimelineSource, SourceEndTakesTheLargestChapterEnd) {
  // The constructor sets the topology directly, because fromChapters would classify a row without
  // an end as singleFile. The book duration of 500 is kept below both chapter ends so that it
  // can't decide the result.
  const ChapterTimeline timeline(AudioTopology::embeddedTimeline,
                                 {ranged(0, 0, 1000), chapter(1, 1800, "book.m4b", std::nullopt, 1000)}, 500);
  EXPECT_EQ(timeline.sourceEndMs(), 2800);  // start + duration of the chapter without an end
  EXPECT_EQ(timeline.effectiveEndMs(1), 2800);
}

}  // namespace
}  // namespace vn::audio
