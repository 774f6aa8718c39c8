// The pieces of the front page's rows, offscreen: the strip's edges with
// their one-pixel margin driving the header's arrows and the fade, paging by
// the viewport, the arrow keys moving the focus between cards (and past a
// text field), and the filter line rule at the window's text size.
#include "desktop/features/discover/discover_rows.h"

#include "desktop/features/discover/discover_card.h"
#include "desktop/features/discover/discover_controls.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/text/vn_text_scale.h"
#include <gtest/gtest.h>

#include "tests/desktop/features/library/screen_rig.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace vn::discover {
namespace {

using vn::test::waitUntil;

TEST(RowPagingTest, OnePageIsTheViewportLessOneHundredTwentyAndNeverBelowOneSixty) {
  // The pairs sit around the point where the floor takes over: 200 less 120 is 80, which is raised
  // to 160, while 280 gives exactly 160 by subtraction and 281 is the first width above the floor.
  const std::pair<int, int> cases[] = {{500, 380}, {200, 160}, {280, 160}, {281, 161}, {1200, 1080}};
  for (const auto& [viewport, step] : cases) EXPECT_EQ(rowPageStep(viewport), step) << viewport;
  // The sizes change at a width of 1000 itself: 999 still gets the smaller card and gap, 1000
  // already gets 156 and 24.
  EXPECT_EQ(rowSizesFor(999), (RowSizes{136, 16}));
  EXPECT_EQ(rowSizesFor(1000), (RowSizes{156, 24}));
}

class CoverRowTest : public ::testing::Test {
 protected:
  vn::test::ScreenRig rig;
  // Filled by the builder callback in build(). The tests index this list as the position in the
  // strip, so it relies on the cards being built from left to right. A QPointer turns null if its
  // card is deleted.
  std::vector<QPointer<kit::VnPressable>> cards;
  CoverRow* strip = nullptr;
  RowHeader* header = nullptr;

  // Twelve plain focusable cards in a strip 600 wide under its header.
  void build(int count = 12) {
    // The 600 here is the width that the offset arithmetic in the tests counts on. The column's
    // zero margins pass it to the strip undiminished.
    rig.build({}, {600, 500});
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    strip = new CoverRow(
        count,
        [this](QWidget* parent, int index, qreal width) {
          auto* card = new kit::VnPressable(parent);
          card->setObjectName(QStringLiteral("card-%1").arg(index));
          card->setOnPressed([] {});
          card->setFixedSize(int(width), int(width));
          cards.push_back(card);
          return card;
        },
        RowSizes{156, 24}, QStringLiteral("Test row"));
    // The header is given the strip it pages, so the strip has to exist first, although the header
    // goes above it in the column.
    header = new RowHeader(QStringLiteral("test"), QStringLiteral("Test row"), QStringLiteral("12"), [] {}, strip);
    column->addWidget(header);
    column->addWidget(strip);
    column->addStretch(1);
    rig.show(box);
    // Layout settles in the event loop, so the strip has no scroll range right after show(). The
    // wait also needs a count that overflows the window: 3 cards take 3 * 156 + 2 * 24 + 16 = 532
    // of 600 and would time out here, while 4 take 712 and scroll.
    ASSERT_TRUE(waitUntil([&] { return strip->maxOffset() > 0; }));
  }
  // Reads the edges from the effect installed on the list. A missing or different effect reads as
  // both edges fading, which disagrees with what the test expects at either end of the strip, so
  // its absence fails there and does not pass unnoticed.
  kit::ScrollEdges fade() const {
    auto* effect = dynamic_cast<kit::EdgeFadeEffect*>(strip->list()->graphicsEffect());
    return effect ? effect->edges() : kit::ScrollEdges{true, true};
  }
};

TEST_F(CoverRowTest, TheArrowsAndTheFadeFollowTheEdgesWithAOnePixelMargin) {
  build();
  EXPECT_EQ(strip->height(), 156 + discoverCaption().height + 12);
  const int max = strip->maxOffset();
  // 12 cards of 156, 24 apart, 8 in from either side, in 600.
  EXPECT_EQ(max, 12 * 156 + 11 * 24 + 16 - 600);
  struct Case {
    int offset;
    bool back;
    bool forward;
  };
  // An edge counts as hiding cards from two pixels on: offset 1 still reads as the start and max -
  // 1 already as the end. The closing 0 checks that the back arrow switches off again after being
  // on, and the tooltip check and the first page click below start from that position.
  for (const Case& c : {Case{0, false, true}, Case{1, false, true}, Case{2, true, true}, Case{max - 2, true, true},
                        Case{max - 1, true, false}, Case{max, true, false}, Case{0, false, true}}) {
    strip->setOffset(c.offset);
    QCoreApplication::processEvents();
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(strip->edges(), (kit::ScrollEdges{c.back, c.forward}));
    EXPECT_EQ(fade(), (kit::ScrollEdges{c.back, c.forward})) << "the fade shows on the edges that hide cards";
    EXPECT_EQ(header->backArrow()->isEnabled(), c.back);
    EXPECT_EQ(header->forwardArrow()->isEnabled(), c.forward);
  }
  EXPECT_EQ(header->backArrow()->accessibleName(), "Scroll left");
  EXPECT_EQ(header->forwardArrow()->accessibleName(), "Scroll right");
  EXPECT_TRUE(header->backArrow()->toolTip().isEmpty()) << "a disabled arrow says nothing";

  // Paging moves by the viewport less 120 and stops at either end.
  const int step = rowPageStep(strip->list()->viewport()->width());
  QTest::mouseClick(header->forwardArrow(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return strip->offset() == step; }));
  // Ten pixels remain, enough to keep the forward arrow enabled. A full page from 1542 would land
  // at 2022, so this shows the stop at 1552.
  strip->setOffset(max - 10);
  QTest::mouseClick(header->forwardArrow(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return strip->offset() == max; }));
  EXPECT_FALSE(header->forwardArrow()->isEnabled());
  // The same at the other end: 10 less a page of 480 would be negative and has to end at 0.
  strip->setOffset(10);
  QTest::mouseClick(header->backArrow(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return strip->offset() == 0; }));
}

TEST_F(CoverRowTest, ArrowKeysMoveTheFocusBetweenCardsAndBringTheFocusedOneIntoView) {
  build();
  cards[0]->setFocus(Qt::TabFocusReason);
  // Focus arrives once the window is active, which takes turns of the event loop. Key presses sent
  // earlier would say nothing about the strip.
  ASSERT_TRUE(waitUntil([&] { return cards[0]->hasFocus(); }));
  QTest::keyClick(cards[0], Qt::Key_Left);
  EXPECT_TRUE(cards[0]->hasFocus()) << "nothing lies left of the first card";
  EXPECT_EQ(strip->offset(), 0) << "and the strip does not scroll away from it";
  QTest::keyClick(cards[0], Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_TRUE(cards[0]->hasFocus()) << "keys with modifiers pass on";
  for (int i = 1; i < 8; ++i) {
    // The key goes to whichever widget holds the focus, so each press continues from the card the
    // last one reached. A miss ends the test at once, as the later presses would start from the
    // wrong card.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    ASSERT_TRUE(cards[size_t(i)]->hasFocus()) << i;
  }
  const QRect seen = strip->list()->viewport()->rect();
  // The card's rectangle in viewport coordinates, scrolling included. Card 7 begins at 8 + 7 *
  // (156 + 24) = 1268 in the row and ends at 1424, so it cannot be seen in 600 pixels without
  // scrolling by at least 824.
  const QRect card(cards[7]->mapTo(strip->list()->viewport(), QPoint(0, 0)), cards[7]->size());
  EXPECT_TRUE(seen.contains(card)) << "the focused card scrolled into view";
  EXPECT_GT(strip->offset(), 0);
  QTest::keyClick(cards[7], Qt::Key_Down);
  EXPECT_TRUE(cards[7]->hasFocus()) << "a strip moves only sideways";
  QTest::keyClick(cards[7], Qt::Key_Left);
  EXPECT_TRUE(cards[6]->hasFocus());
}

TEST(DiscoverKeysTest, TextFieldsAreSkippedAndTheVerticalFormAlsoMovesUpAndDown) {
  vn::test::ScreenRig rig;
  rig.build({}, {600, 400});
  auto* group = new QWidget;
  auto* grid = new QGridLayout(group);
  auto pressable = [group](const QString& key) {
    auto* p = new kit::VnPressable(group);
    p->setObjectName(key);
    p->setOnPressed([] {});
    p->setFixedSize(80, 40);
    return p;
  };
  auto* a = pressable("a");
  auto* field = new QLineEdit(group);
  auto* b = pressable("b");
  auto* below = pressable("below");
  grid->addWidget(a, 0, 0);
  grid->addWidget(field, 0, 1);
  grid->addWidget(b, 0, 2);
  grid->addWidget(below, 1, 0);
  // True asks for the form that also handles Up and Down. The strip above leaves Down alone.
  installDiscoverKeys(group, true);
  rig.show(group);
  a->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return a->hasFocus(); }));
  QTest::keyClick(a, Qt::Key_Right);
  EXPECT_TRUE(b->hasFocus()) << "the text field is passed over";
  // The lower control stands in the first column and b in the third, so moving down does not
  // require the two to line up.
  QTest::keyClick(b, Qt::Key_Down);
  EXPECT_TRUE(below->hasFocus()) << "the nearest control below";
  // Both a and b lie in the row above; a shares the column and wins.
  QTest::keyClick(below, Qt::Key_Up);
  EXPECT_TRUE(a->hasFocus()) << "the one straight above comes first";
  field->setFocus();
  // The field is empty, so its cursor has nowhere to go, and the key still must not move the focus
  // out.
  QTest::keyClick(field, Qt::Key_Right);
  EXPECT_TRUE(field->hasFocus()) << "a text field keeps its own arrows";
}

TEST(DiscoverFiltersTest, OneLineWhileTheFieldKeeps280PixelsAtTheWindowsTextSize) {
  const std::vector<QString> short_ = {"LibriVox", "Any language", "Any length"};
  qreal menus = 0;
  for (const QString& label : short_) menus += discoverMenuWidth(label);
  // An exact fit counts as fitting, and half a pixel less does not, so the widths must not be
  // rounded on the way. The 24 is what the line needs besides the menus and the field.
  EXPECT_TRUE(discoverFiltersFitOneLine(menus + 24 + 280, short_));
  EXPECT_FALSE(discoverFiltersFitOneLine(menus + 24 + 279.5, short_));
  EXPECT_GT(discoverMenuWidth("Internet Archive"), discoverMenuWidth("LibriVox")) << "a longer label, a wider menu";
  EXPECT_FALSE(discoverFiltersFitOneLine(menus + 24 + 280, {"Internet Archive", "Any language", "Any length"}))
      << "a label that grows moves the menus under the field";
  EXPECT_FALSE(discoverFiltersFitOneLine(menus + 24 + 280, short_, 1.5));
  // Applies until the end of the test, so it comes after the widths in menus were measured at the
  // normal size. The call below passes no scale and must pick this one up by itself.
  const kit::ScopedTextScale larger(1.5);
  EXPECT_FALSE(discoverFiltersFitOneLine(menus + 24 + 280, short_)) << "the window's text size decides too";
}

}  // namespace
}  // namespace vn::discover
