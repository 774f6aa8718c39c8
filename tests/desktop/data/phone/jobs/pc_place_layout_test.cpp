// The phone's view of a book's chapters: entry ids and durations, the
// digest, and places translated both ways, including past the ends.
#include "desktop/data/phone/jobs/pc_place_layout.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <gtest/gtest.h>

namespace vn::phoneengine {
namespace {

// Builds chapter rows and books in memory, turns them into a layout and checks it against
// hand-computed places. The helpers feed each other: chapter and book make the rows, layoutOf
// hands them to the layout with paths that have no root, and threeFiles is the shared example. The
// tests go from the entries and their digest to places in both directions, and end with several
// rows that collapse into one entry.
db::BookChapter chapter(qint64 index, const QString& id, qint64 durationMs, const QString& file,
                        qint64 startMs = 0, std::optional<qint64> endMs = std::nullopt) {
  db::BookChapter c;
  c.bookId = QStringLiteral("b");
  c.chapterId = id;
  c.chapterIndex = index;
  c.title = QStringLiteral("Part %1").arg(index);
  c.audioPath = file;
  c.durationMs = durationMs;
  c.startMs = startMs;
  c.endMs = endMs;
  return c;
}

db::Book book(qint64 durationMs) {
  db::Book b;
  b.id = QStringLiteral("b");
  b.durationMs = durationMs;
  return b;
}

PcPlaceLayout layoutOf(const db::Book& book, std::vector<db::BookChapter> chapters) {
  return PcPlaceLayout::of(*vn::test::unrootedPaths(), book, std::move(chapters));
}

// Three chapters on three files, starting at index 4.
PcPlaceLayout threeFiles() {
  // The chapters start at 0, 10000 and 30000 on the book's timeline. Their ids cover three cases:
  // "c:one" becomes "c-one", while an empty id and one of 70 characters are replaced by "idx-" and
  // the chapter index, here 5 and 6.
  return layoutOf(book(60'000), {chapter(4, "c:one", 10'000, "a.mp3"), chapter(5, "", 20'000, "b.mp3"),
                                          chapter(6, QString(70, 'x'), 30'000, "c.mp3")});
}

TEST(PcPlaceLayoutTest, EntriesTakeWireIdsAndTheDigestCoversIdsAndDurations) {
  const PcPlaceLayout layout = threeFiles();
  const std::vector<sync::LayoutEntry> expected{{"c-one", 10'000}, {"idx-5", 20'000}, {"idx-6", 30'000}};
  EXPECT_EQ(layout.entries(), expected);
  EXPECT_EQ(layout.digest(), sync::pcLayoutDigest(expected));
  EXPECT_EQ(layout.digest().size(), 16);

  const PcPlaceLayout none = layoutOf(book(5'000), {});
  // A book without chapter rows still has one entry, with a fixed id and the book's own duration.
  EXPECT_EQ(none.entries(), (std::vector<sync::LayoutEntry>{{"book-0", 5'000}}));
  // Compares with a literal. The check above uses the same digest function on both sides and would
  // not notice a change in how it computes.
  EXPECT_EQ(layoutOf(book(1'000), {}).digest(), "967cb0b6d436d131");
}

TEST(PcPlaceLayoutTest, PlacesTranslateBothWaysAndAreClampedAtTheEnds) {
  const PcPlaceLayout layout = threeFiles();
  struct Case {
    qint64 globalMs;
    sync::WirePlace place;
  };
  // A time on a border belongs to the later chapter, so 10000 is idx-5 at 0. 35000 lies 5000 into
  // the chapter that starts at 30000. Times before the start or past the end become the first or
  // last position of the book. The 7 is passed through unchanged.
  const std::vector<Case> at{
      {-5, {"c-one", 0, 7}},          {9'999, {"c-one", 9'999, 7}}, {10'000, {"idx-5", 0, 7}},
      {35'000, {"idx-6", 5'000, 7}}, {999'999, {"idx-6", 30'000, 7}},
  };
  for (const Case& c : at) EXPECT_EQ(layout.placeAt(c.globalMs, 7), c.place) << c.globalMs;

  // The result holds the chapter index, the place in the chapter and the place in the book: 10000
  // + 4000 = 14000. The next two lines clamp to the chapter named: 99000 stops at its length of
  // 20000, and -3 becomes 0.
  EXPECT_EQ(layout.globalOf("idx-5", 4'000), (TimelinePlace{5, 4'000, 14'000}));
  EXPECT_EQ(layout.globalOf("idx-5", 99'000), (TimelinePlace{5, 20'000, 30'000}));
  EXPECT_EQ(layout.globalOf("idx-6", -3), (TimelinePlace{6, 0, 30'000}));
  // Only ids in their wire form are found; the id as the row stores it gives no place.
  EXPECT_EQ(layout.globalOf("c:one", 0), std::nullopt);
}

TEST(PcPlaceLayoutTest, OneFileShownAsOneChapterIsOneEntryWithTheSameNumberBothWays) {
  // Rows on one file without usable marks: the player shows one chapter.
  const PcPlaceLayout layout =
      layoutOf(book(90'000), {chapter(0, "first", 30'000, "one.mp3"), chapter(1, "second", 30'000, "one.mp3"),
                                       chapter(2, "third", 30'000, "one.mp3")});
  ASSERT_EQ(layout.entries().size(), 1u);
  EXPECT_EQ(layout.entries().front().first, "first");
  // The duration is read from the layout because the test fixes only that one entry exists and is
  // not empty. The place at 45000 lies beyond the 30000 of a single row, so it would be cut short
  // if the rows were still separate chapters.
  const qint64 durationMs = layout.entries().front().second;
  ASSERT_GT(durationMs, 0);
  EXPECT_EQ(layout.globalOf("first", 45'000), (TimelinePlace{0, 45'000, 45'000}));
  EXPECT_EQ(layout.globalOf("first", durationMs + 10), (TimelinePlace{0, durationMs, durationMs}));
  EXPECT_EQ(layout.placeAt(durationMs + 10, 3), (sync::WirePlace{"first", durationMs, 3}));
  EXPECT_EQ(layout.placeAt(-1, 3), (sync::WirePlace{"first", 0, 3}));
}

}  // namespace
}  // namespace vn::phoneengine
