// Timeline segments of a book's audio for each audio layout.
#include "shared/core/alignment/timeline/ebook_timeline_segments.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <gtest/gtest.h>

namespace vn::ebooktimeline {
namespace {

// Builds book and chapter rows in memory and compares the computed segments with expected ones
// written by hand. A case picks its layout through the chapters: separate paths, one shared path
// without marks, or one shared path with start and end marks. An expected segment is a duration
// followed by its start on the timeline, so {2500, 1000} lasts 2500 ms from 1000 ms on.
db::Book book(qint64 durationMs) {
  db::Book b;
  b.id = QStringLiteral("b1");
  b.durationMs = durationMs;
  return b;
}

// Without the last two arguments a chapter has a start of 0 and no end, which makes it unmarked.
db::BookChapter chapter(qint64 index, qint64 durationMs, const QString& path, qint64 startMs = 0,
                        std::optional<qint64> endMs = std::nullopt) {
  db::BookChapter c;
  c.bookId = QStringLiteral("b1");
  c.chapterId = QStringLiteral("c%1").arg(index);
  c.chapterIndex = index;
  c.audioPath = path;
  c.durationMs = durationMs;
  c.startMs = startMs;
  c.endMs = endMs;
  return c;
}

using Segments = std::vector<EbookTimelineSegment>;

TEST(EbookTimelineSegments, SeparateFilesAreLaidEndToEndByTheirStoredDurations) {
  // Starts are sums of the durations before them: 0, 1000, 1000 + 2500 = 3500. The chapter of
  // length 0 keeps its segment, so segments and chapters still match by index.
  const auto chapters = std::vector{chapter(0, 1000, "a.mp3"), chapter(1, 2500, "b.mp3"), chapter(2, 0, "c.mp3")};
  EXPECT_EQ(ebookTimelineSegments(*vn::test::unrootedPaths(), book(3500), chapters), (Segments{{1000, 0}, {2500, 1000}, {0, 3500}}));
  EXPECT_EQ(ebookAudioSources(*vn::test::unrootedPaths(), book(3500), chapters)[2], (EbookAudioSource{3500, 0}));
  // A negative duration counts as 0, so the second chapter starts at 0 and not at -5.
  const auto negative = std::vector{chapter(0, -5, "a.mp3"), chapter(1, 700, "b.mp3")};
  EXPECT_EQ(ebookTimelineSegments(*vn::test::unrootedPaths(), book(700), negative), (Segments{{0, 0}, {700, 0}}));
}

TEST(EbookTimelineSegments, OneFileWithoutMarksOrFewerThanTwoChaptersIsOneSegment) {
  const auto unmarked = std::vector{chapter(0, 0, "book.m4b"), chapter(1, 0, "book.m4b"), chapter(2, 0, "book.m4b")};
  EXPECT_EQ(ebookTimelineSegments(*vn::test::unrootedPaths(), book(9000), unmarked), (Segments{{9000, 0}}));
  EXPECT_EQ(ebookTimelineSegments(*vn::test::unrootedPaths(), book(4200), {}), (Segments{{4200, 0}}));
  EXPECT_EQ(ebookTimelineSegments(*vn::test::unrootedPaths(), book(4200), {chapter(0, 1000, "a.mp3", 200, 1200)}), (Segments{{4200, 0}}));
}

TEST(EbookTimelineSegments, AnEmbeddedTimelineIsLaidEndToEndNotAtItsFilePositions) {
  // The file has a gap from 1000 to 1500, yet the second segment starts at 1000, where the first
  // one ends.
  const auto chapters = std::vector{chapter(0, 1000, "book.m4b", 0, 1000), chapter(1, 1000, "book.m4b", 1500, 2500)};
  EXPECT_EQ(ebookTimelineSegments(*vn::test::unrootedPaths(), book(3000), chapters), (Segments{{1000, 0}, {1000, 1000}}));
}

}  // namespace
}  // namespace vn::ebooktimeline
