// The trends tab bar as a real widget offscreen: its texts, its taps, the
// indicator that grows in under the chosen tab, and texts shrunk to fit.
#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

#include "shared/features/trends/trends_tab_bar.h"
#include "shared/theme/display_settings.h"
#include "shared/theme/vn_colors.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>

namespace vn::trends {
namespace {

using vn::test::waitUntil;

// Drives the tab bar from outside, as its owner and a reader tool would, and reads back
// accessibility states, reported taps, indicator widths and fitted text sizes. A click only passes
// the tab's index to the callback; the chosen tab changes when the owner calls setSelectedIndex.
// That call also starts the indicator's move, which ends at once if the host widget was given the
// reduced motion setting. Theme and display settings are put on the host before the bar is made as
// its child.
TEST(TrendsTabBar, ThreeTabsTappedEvenWhenChosen) {
  std::vector<int> taps;
  QWidget host;
  theme::provideAppTheme(&host, theme::AppTheme::light());
  TrendsTabBar bar(0, [&](int i) { taps.push_back(i); }, {}, &host);
  bar.resize(390, 48);
  bar.show();
  EXPECT_EQ(bar.tab(0)->text(), "This week");
  EXPECT_EQ(bar.tab(1)->text(), "Habits");
  EXPECT_EQ(bar.tab(2)->text(), "Books");
  // What a screen reader is told: three buttons, the chosen one selected.
  for (int i = 0; i < 3; ++i) {
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(bar.tab(i));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Button) << i;
    EXPECT_EQ(read->text(QAccessible::Name), bar.tab(i)->text()) << i;
    EXPECT_TRUE(read->state().selectable) << i;
    EXPECT_EQ(bool(read->state().selected), i == 0) << "read out as the selected button: " << i;
  }
  // One pixel less than the bar's own 48.
  EXPECT_EQ(bar.tab(0)->height(), 47);
  EXPECT_EQ(bar.sizeHint().height(), 48);
  // Tab 0 is already chosen, yet its tap must be reported too, hence {0, 2} below.
  QTest::mouseClick(bar.tab(0), Qt::LeftButton);
  QTest::mouseClick(bar.tab(2), Qt::LeftButton);
  EXPECT_EQ(taps, (std::vector<int>{0, 2}));
  EXPECT_TRUE(bar.tab(0)->isChecked()) << "the screen chooses; a tap only reports";
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(bar.tab(2))->state().selected);
  bar.setSelectedIndex(2);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(bar.tab(2))->state().selected);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(bar.tab(0))->state().selected);
}

TEST(TrendsTabBar, TheIndicatorMovesOver160Milliseconds) {
  QWidget host;
  TrendsTabBar bar(0, {}, {}, &host);
  bar.resize(390, 48);
  bar.show();
  EXPECT_EQ(bar.tab(0)->indicatorWidth(), 64);
  EXPECT_EQ(bar.tab(1)->indicatorWidth(), 0);
  // Started before the selection changes, so the measured time covers the whole move.
  QElapsedTimer clock;
  clock.start();
  bar.setSelectedIndex(1);
  EXPECT_LT(bar.tab(1)->indicatorWidth(), 64) << "it grows in";
  // Waits for both ends, since the old tab's indicator has to shrink away as well.
  ASSERT_TRUE(waitUntil([&] { return bar.tab(1)->indicatorWidth() == 64 && bar.tab(0)->indicatorWidth() == 0; }));
  // Ten milliseconds of slack below the nominal 160.
  EXPECT_GE(clock.elapsed(), 150);
  // Under reduced motion it moves at once; the lengths follow the screen scale.
  QWidget still;
  theme::provideDisplaySettings(&still, {true, false});
  // Width factor 780 / 390 = 2 and height factor 1, so 64 becomes 128.
  TrendsTabBar scaled(0, {}, ScreenScale::between({390, 844}, {780, 844}), &still);
  EXPECT_EQ(scaled.tab(0)->indicatorWidth(), 128) << "64 w on a screen twice as wide";
  scaled.setSelectedIndex(2);
  EXPECT_EQ(scaled.tab(2)->indicatorWidth(), 128);
  EXPECT_EQ(scaled.tab(0)->indicatorWidth(), 0);
}

TEST(TrendsTabBar, ALongTextShrinksToItsThird) {
  TrendsTab tab(QStringLiteral("A very long translated tab text indeed"), true, {});
  EXPECT_EQ(tab.fittedTextSize(1000), 16);
  EXPECT_LT(tab.fittedTextSize(60), 16);
  TrendsTab shortTab(QStringLiteral("Books"), false, {});
  EXPECT_EQ(shortTab.fittedTextSize(130), 16);
  EXPECT_EQ(ScreenScale::between({}, {100, 100}).w(10), 10) << "no design size: 1 : 1";
  // The factors are 200 / 100 = 2 and 300 / 200 = 1.5; the smaller gives 10 * 1.5 = 15.
  EXPECT_EQ(ScreenScale::between({100, 200}, {200, 300}).sp(10), 15) << "fonts by the smaller factor";
}

}  // namespace
}  // namespace vn::trends
