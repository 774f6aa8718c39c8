// Spread geometry: page sizes, margins, lines per page and centring.
#include "desktop/features/reading/typeset/page_geometry.h"

#include <gtest/gtest.h>

namespace vn::reader {
namespace {

// Checks BookGeometry::compute, which turns a window area, a page count, the type size and a
// margin into paper frames and text boxes. The first test follows one spread in detail, and the
// others push the size limits. Text height is a whole number of lines, so it is usually less than
// the room between the margins.
TEST(PageGeometry, TwoPagesTouchAtTheSpineAndAreCentred) {
  const BookGeometry g = BookGeometry::compute({1400, 900}, true, 18, 1.5, kBookMargin);
  ASSERT_EQ(g.frames.size(), 2u);
  const PageFrame& left = g.frames[0];
  const PageFrame& right = g.frames[1];
  EXPECT_DOUBLE_EQ(left.paper.height(), 852);
  // The height is 900 less 24 above and below; a page of a spread is 0.7 times as wide as high,
  // 0.7 × 852 = 596.4.
  EXPECT_DOUBLE_EQ(left.paper.width(), 596.4);
  EXPECT_DOUBLE_EQ(left.paper.right(), right.paper.left());
  EXPECT_NEAR(left.paper.left(), 1400 - right.paper.right(), 1e-9);
  EXPECT_DOUBLE_EQ(left.paper.top(), 24);
  EXPECT_EQ(left.side, PageSide::left);
  EXPECT_EQ(right.side, PageSide::right);
  EXPECT_EQ(g.lineHeight, 27);
  // Outer margin 0.12 w, inner (spine) 0.08 w, top max(0.075 h, 26).
  EXPECT_DOUBLE_EQ(left.text.left() - left.paper.left(), 0.12 * 596.4);
  EXPECT_DOUBLE_EQ(left.paper.right() - left.text.right(), 0.08 * 596.4);
  EXPECT_DOUBLE_EQ(right.text.left() - right.paper.left(), 0.08 * 596.4);
  EXPECT_DOUBLE_EQ(right.paper.right() - right.text.right(), 0.12 * 596.4);
  EXPECT_DOUBLE_EQ(left.text.top() - left.paper.top(), 0.075 * 852);
  // 690.12 px remain between the margins, which holds 25 lines of 27 px, or 675 px of text.
  const int lines = int((852 - 0.075 * 852 - 0.115 * 852) / 27);
  EXPECT_EQ(g.linesPerPage(), lines);
  EXPECT_DOUBLE_EQ(g.textSize.height(), lines * 27.0);
  EXPECT_EQ(g.textSize, right.text.size());
}

TEST(PageGeometry, PageSizesForWindows) {
  struct Case {
    QSizeF area;
    bool twoPages;
    double margin;
    double height, width;
  };
  // A single page wants 0.72 of its height, but at least 540 and at most 760, and no more than the
  // window less its margins: 300 − 48 = 252. Height and width both stop shrinking at 200.
  for (const Case& c : {
           Case{{700, 400}, false, kBookMargin, 352, 540},
           Case{{1280, 720}, true, kBookMargin, 672, 470.4},
           Case{{1280, 720}, false, kBookMargin, 672, 540},
           Case{{1280, 720}, false, kImmersiveBookMargin, 692, std::max(0.72 * 692, 540.0)},
           Case{{3000, 2000}, false, kBookMargin, 1952, 760},
           Case{{300, 150}, false, kBookMargin, 200, 252},
           Case{{200, 150}, false, kBookMargin, 200, 200},
       }) {
    const BookGeometry g = BookGeometry::compute(c.area, c.twoPages, 18, 1.5, c.margin);
    EXPECT_DOUBLE_EQ(g.frames[0].paper.height(), c.height) << c.area.width() << "x" << c.area.height();
    EXPECT_DOUBLE_EQ(g.frames[0].paper.width(), c.width) << c.area.width() << "x" << c.area.height();
    if (!c.twoPages) {
      EXPECT_EQ(g.frames[0].side, PageSide::single);
    }
  }
}

TEST(PageGeometry, ShortWindowsStillFitThreeLines) {
  // 120 − 48 leaves 72, so the paper takes its least height of 200. Margins of 26 and 34 leave 140
  // px, room for two lines of 60; the minimum of three makes 180 px, so the text runs into the
  // bottom margin.
  const BookGeometry g = BookGeometry::compute({800, 120}, true, 40, 1.5, kBookMargin);
  EXPECT_EQ(g.linesPerPage(), 3);
  EXPECT_DOUBLE_EQ(g.textSize.height(), 180);
  EXPECT_GT(g.frames[0].text.bottom(), g.frames[0].paper.bottom() - std::max(0.115 * 200, 34.0));
}

}  // namespace
}  // namespace vn::reader
