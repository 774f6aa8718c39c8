// The wall's metrics by width, its rows, runs and lookups.
#include <gtest/gtest.h>

#include "desktop/features/library/wall_layout.h"

namespace vn::libraryscreen {
namespace {

using desktoplibrary::LibrarySectionKind;
using desktoplibrary::LibrarySort;

// Checks the metrics against a table worked out by hand. The tile is what the gaps between columns
// leave, shared out and rounded down: at 1000 wide, 5 columns have 4 gaps of 24, so (1000 - 96) /
// 5 = 180.8 gives 180.
TEST(WallMetrics, ByWidth) {
  struct Case {
    // The row for width 0 pins the lower end: still 2 columns, so one gap of 16 leaves (0 - 16) /
    // 2 = -8 for a tile. 899 and 900 sit on either side of the step from a gap of 16 to one of 24.
    double width;
    int columns;
    double tile, gap, extent;
  } cases[] = {
      {1000, 5, 180, 24, 292}, {1200, 7, 150, 24, 262}, {899, 5, 167, 16, 275}, {900, 5, 160, 24, 272},
      {600, 3, 189, 16, 297},  {200, 2, 92, 16, 200},   {2000, 8, 229, 24, 341}, {0, 2, -8, 16, 100},
  };
  for (const auto& c : cases) {
    const auto m = WallMetrics::of(c.width);
    EXPECT_EQ(m.columns, c.columns) << c.width;
    EXPECT_EQ(m.tileWidth, c.tile) << c.width;
    EXPECT_EQ(m.gap, c.gap) << c.width;
    EXPECT_EQ(m.rowExtent(), c.extent) << c.width;
  }
  // Two metrics made from the same width compare equal by value.
  EXPECT_EQ(WallMetrics::of(1000), WallMetrics::of(1000));
}

LibrarySection section(const char* key, const char* label, int start, int count,
                       LibrarySectionKind kind = LibrarySectionKind::time) {
  // The struct takes count before start, the reverse of this helper's parameters. Both are ints,
  // so a mix-up would compile.
  return LibrarySection{key, label, count, start, kind};
}

// The total is given apart from the sections, so a test can describe sections that do not cover
// the whole list.
LibraryListState stateOf(int total, std::vector<LibrarySection> sections, LibrarySort sort = LibrarySort::recentActivity) {
  LibraryListState s;
  s.total = total;
  s.sections = {sort, std::move(sections)};
  return s;
}

// Today holds indexes 0 and 1 and the week 2 to 4. They merge into one section of 5 that starts at
// 0 and goes by the week's key and label.
TEST(WallLayout, WeekMergeShowsOneThisWeekHeader) {
  const auto metrics = WallMetrics::of(1000);
  const auto both = WallLayout::of(
      stateOf(10, {section("today", "Today", 0, 2), section("week", "This week", 2, 3), section("month", "Last 30 days", 5, 5)}),
      metrics);
  ASSERT_EQ(both.sections().size(), 2u);
  EXPECT_EQ(both.sections()[0].key, "week");
  EXPECT_EQ(both.sections()[0].label, "This week");
  EXPECT_EQ(both.sections()[0].count, 5);
  EXPECT_EQ(both.sections()[0].start, 0);
  // Header, one row of 5, header, one row of 5: the merged block is one run.
  ASSERT_EQ(both.rows().size(), 4u);
  ASSERT_EQ(both.runs().size(), 2u);
  EXPECT_EQ(both.runs()[0].count, 5);

  // Today alone is also shown under the week's key and label.
  const auto todayOnly = WallLayout::of(stateOf(2, {section("today", "Today", 0, 2)}), metrics);
  ASSERT_EQ(todayOnly.sections().size(), 1u);
  EXPECT_EQ(todayOnly.sections()[0].key, "week");
  EXPECT_EQ(todayOnly.sections()[0].label, "This week");
  EXPECT_EQ(todayOnly.sections()[0].count, 2);
}

// Two ways to have no usable sections: none at all, or one that covers 5 of the 12 books. Both
// give the spacer, then cards in rows of 5, 5 and 2.
TEST(WallLayout, SpacerRowWithoutUsableSections) {
  const auto metrics = WallMetrics::of(1000);  // 5 columns
  for (const auto& state : {stateOf(12, {}, LibrarySort::progress), stateOf(12, {section("A", "A", 0, 5)}, LibrarySort::title)}) {
    const auto layout = WallLayout::of(state, metrics);
    ASSERT_EQ(layout.rows().size(), 4u);
    EXPECT_TRUE(std::holds_alternative<WallSpacerRow>(layout.rows()[0]));
    EXPECT_EQ(layout.offsets()[1], 24);
    EXPECT_EQ(std::get<WallCardsRow>(layout.rows()[3]).count, 2);
    EXPECT_EQ(layout.extent(), 24 + 3 * 292);
    EXPECT_TRUE(layout.sections().empty());
    EXPECT_EQ(layout.sectionAtOffset(500), std::nullopt);
  }
  // An empty list is just the spacer.
  EXPECT_EQ(WallLayout::of(stateOf(0, {}), metrics).rows().size(), 1u);
}

TEST(WallLayout, LetterSectionsRowsRunsAndLookups) {
  const auto metrics = WallMetrics::of(600);  // 3 columns, row extent 297
  const auto layout = WallLayout::of(
      stateOf(10, {section("A", "A", 0, 7, LibrarySectionKind::letter), section("B", "B", 7, 0, LibrarySectionKind::letter),
                   section("C", "C", 7, 3, LibrarySectionKind::letter)},
              LibrarySort::title),
      metrics);
  // A: header + 3 + 3 + 1; B skipped (empty); C: header + 3.
  ASSERT_EQ(layout.rows().size(), 6u);
  EXPECT_EQ(std::get<WallCardsRow>(layout.rows()[3]).count, 1);
  EXPECT_EQ(layout.sections().size(), 2u);
  EXPECT_EQ(layout.headerRowOf("C"), 4);
  EXPECT_EQ(layout.headerRowOf("B"), std::nullopt);
  ASSERT_EQ(layout.runs().size(), 2u);
  EXPECT_EQ(layout.runs()[0].count, 7);
  // Runs point into the rows, headers included: A's header is row 0 and its cards start at row 1,
  // C's header is row 4 and its cards start at row 5.
  EXPECT_EQ(layout.runs()[0].firstRow, 1);
  EXPECT_EQ(layout.runs()[1].firstRow, 5);

  // Indexes 0 to 6 are A's, in rows 1 to 3, and 7 to 9 are C's, in row 5. Indexes outside the list
  // have no row.
  EXPECT_EQ(layout.rowOfIndex(0), 1);
  EXPECT_EQ(layout.rowOfIndex(5), 2);
  EXPECT_EQ(layout.rowOfIndex(6), 3);
  EXPECT_EQ(layout.rowOfIndex(9), 5);
  EXPECT_EQ(layout.rowOfIndex(10), std::nullopt);
  EXPECT_EQ(layout.rowOfIndex(-1), std::nullopt);

  EXPECT_EQ(layout.offsets()[4], 74 + 3 * 297);
  EXPECT_EQ(layout.extent(), 2 * 74 + 4 * 297);
  // Offsets before the start and past the end fall to the first and last section. A section's own
  // offset already belongs to it: C starts at 74 + 3 * 297 = 965, and 964 is still A.
  EXPECT_EQ(layout.sectionAtOffset(-50)->key, "A");
  EXPECT_EQ(layout.sectionAtOffset(0)->key, "A");
  EXPECT_EQ(layout.sectionAtOffset(74 + 3 * 297 - 1)->key, "A");
  EXPECT_EQ(layout.sectionAtOffset(74 + 3 * 297)->key, "C");
  EXPECT_EQ(layout.sectionAtOffset(1e9)->key, "C");
}

}  // namespace
}  // namespace vn::libraryscreen
