// Moving through the wall by rows, pages, keys and letters.
#include "desktop/features/library_page/wall_keys.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace vn::libraryscreen {
namespace {

using desktoplibrary::LibraryListState;
using desktoplibrary::LibrarySection;
using desktoplibrary::LibrarySectionKind;
using desktoplibrary::LibrarySort;

// A title-sorted wall of 4 columns with sections A (6 books), B (2) and D (5).
WallLayout lettersWall() {
  LibraryListState s;
  s.load = desktoplibrary::LibraryLoad::ready;
  s.query.sort = LibrarySort::title;
  s.total = 13;
  s.sections.sort = LibrarySort::title;
  s.sections.sections = {{"A", "A", 6, 0, LibrarySectionKind::letter},
                         {"B", "B", 2, 6, LibrarySectionKind::letter},
                         {"D", "D", 5, 8, LibrarySectionKind::letter}};
  WallMetrics m = WallMetrics::of(4 * 180 + 3 * 24);
  return WallLayout::of(s, m);
}

TEST(WallKeys, VerticalMovesKeepTheColumnAndSkipHeaders) {
  const WallLayout wall = lettersWall();
  ASSERT_EQ(wall.metrics().columns, 4) << "the cases assume four columns";
  struct Case {
    int from, rows, to;
  };
  const std::vector<Case> cases{
      {3, 1, 5},    // column 4 into A's second row of 2: its last card
      {5, -1, 1},   // and back up to column 2 (the column is not remembered)
      {1, 1, 5},    {4, 1, 6},   // down across the B header
      {6, 1, 8},    {7, 1, 9},   // into D
      {8, 1, 12},   // D's second row has one card
      {12, 1, 12},  // the last row stays
      {12, 5, 12},  {0, -1, 0},  // the ends stop the walk
      {0, 20, 12},  // a page beyond the end lands in the last row
      {9, -20, 1},  // and above the first in the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " by " << c.rows);
    EXPECT_EQ(verticalMove(wall, c.from, c.rows), c.to);
  }
}

TEST(WallKeys, PagesAndNavigationTargets) {
  EXPECT_EQ(pageRows(900, 292), 3);
  EXPECT_EQ(pageRows(200, 292), 1);
  EXPECT_EQ(pageRows(100000, 292), 20);
  const WallLayout wall = lettersWall();
  struct Case {
    int key, from, to;
  };
  const std::vector<Case> cases{{Qt::Key_Right, 12, 12}, {Qt::Key_Left, 0, 0},   {Qt::Key_Right, 3, 4},
                                {Qt::Key_Home, 7, 0},    {Qt::Key_End, 2, 12},   {Qt::Key_Down, 1, 5},
                                {Qt::Key_PageDown, 0, 12}, {Qt::Key_PageUp, 12, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(navigationTarget(c.key, wall, c.from, 13, 5000), c.to);
  }
  EXPECT_EQ(navigationTarget(Qt::Key_A, wall, 0, 13, 900), std::nullopt);
}

TEST(WallKeys, RevealScrollsBelowThePinnedBarOrAboveTheBottom) {
  // Offset 1000, view 800 high, bar 113: cards between 1113 and 1800 are shown.
  EXPECT_EQ(revealOffset(1200, 274, 1000, 800, 113, 5000), std::nullopt);
  EXPECT_EQ(revealOffset(1050, 274, 1000, 800, 113, 5000), 1050 - 113 - 12);
  EXPECT_EQ(revealOffset(1700, 274, 1000, 800, 113, 5000), 1700 + 274 - 800 + 12);
  EXPECT_EQ(revealOffset(50, 274, 1000, 800, 113, 5000), 0) << "clamped to the extent";
  EXPECT_EQ(revealOffset(9000, 274, 1000, 800, 113, 5000), 5000);
}

TEST(WallKeys, LettersJumpForwardThenToTheLast) {
  desktoplibrary::LibrarySections sections;
  sections.sections = {{"A", "A", 1, 0, LibrarySectionKind::letter},
                       {"R", "R", 1, 1, LibrarySectionKind::letter},
                       {"T", "T", 1, 2, LibrarySectionKind::letter},
                       {"#", "#", 1, 3, LibrarySectionKind::letter}};
  EXPECT_EQ(letterTarget(sections, u'q'), "R");
  EXPECT_EQ(letterTarget(sections, u'A'), "A");
  EXPECT_EQ(letterTarget(sections, u'Z'), "#");
  EXPECT_EQ(letterTarget({}, u'A'), std::nullopt);
  QKeyEvent m(QEvent::KeyPress, Qt::Key_M, Qt::NoModifier, "m");
  QKeyEvent digit(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
  QKeyEvent two(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "ab");
  EXPECT_EQ(typedLetter(m), QChar(u'M'));
  EXPECT_EQ(typedLetter(digit), std::nullopt);
  EXPECT_EQ(typedLetter(two), std::nullopt);
}

}  // namespace
}  // namespace vn::libraryscreen
