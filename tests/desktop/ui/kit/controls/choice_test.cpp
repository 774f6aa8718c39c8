// Segmented control keys and taps, slider geometry and pointer, the text menu and flyouts.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <map>
#include <limits>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/text/vn_fields.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/controls/vn_segmented.h"
#include "desktop/ui/kit/controls/vn_slider.h"
#include "shared/theme/luminance.h"

#include <QImage>

namespace vn::kit {
namespace {

// A result equal to current means the key was handled but moves nothing, while nullopt means the
// key is not one for choosing, so the two must stay distinct. A current of -1 stands for a choice
// outside the enabled ones, and both Right and Left then land on 0.
TEST(ChoiceKeysTest, TargetsNeverWrap) {
  const struct {
    int key, current, count;
    std::optional<int> target;
  } rows[] = {
      {Qt::Key_Right, 2, 3, 2}, {Qt::Key_Down, 2, 3, 2}, {Qt::Key_End, 2, 3, 2},    // last: handled, no change
      {Qt::Key_Left, 0, 3, 0},  {Qt::Key_Up, 0, 3, 0},   {Qt::Key_Home, 0, 3, 0},   // first likewise
      {Qt::Key_Right, -1, 3, 0}, {Qt::Key_Left, -1, 3, 0},                          // not among the enabled
      {Qt::Key_Right, 0, 3, 1}, {Qt::Key_Left, 2, 3, 1}, {Qt::Key_End, 0, 3, 2},
      {Qt::Key_Tab, 1, 3, std::nullopt}, {Qt::Key_A, 1, 3, std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(choiceKeyTarget(r.key, r.current, r.count), r.target) << r.key << " " << r.current;
}

// Stands in for the owner of a segmented control: changes collects what the control reports, and
// only a new set() moves the selection. window is declared before control because members are
// built in that order and control takes its address.
struct SegmentedFixture : ::testing::Test {
  QWidget window;
  VnSegmented<QString> control{&window};
  std::vector<QString> changes;
  void SetUp() override {
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    window.resize(400, 100);
    control.view()->resize(300, 34);
    window.show();
  }
  void set(std::optional<QString> selected) {
    // B is the one disabled segment, so keys move over the enabled list a, c, where c has index 1
    // and not 2.
    control.set({{"a", "A", true, {}, {}, "seg-a"}, {"b", "B", false, {}, {}, "seg-b"}, {"c", "C", true, {}, {}, "seg-c"}},
                selected, [this](const QString& v) { changes.push_back(v); });
  }
};

TEST_F(SegmentedFixture, KeysSkipDisabledSegmentsAndTapsIgnoreTheChosenOne) {
  set(QString("a"));
  auto* view = control.view();
  EXPECT_EQ(view->height(), 34);
  QTest::keyClick(view, Qt::Key_Right);
  EXPECT_EQ(changes, std::vector<QString>{"c"}) << "the disabled B is skipped";
  EXPECT_TRUE(view->keyboardUsed());
  set(QString("c"));
  changes.clear();
  // c is the last of the two enabled values, so all three keys clamp to the index it already has
  // and nothing is reported.
  for (auto k : {Qt::Key_Right, Qt::Key_Down, Qt::Key_End}) QTest::keyClick(view, k);
  EXPECT_TRUE(changes.empty());

  set(QString("b"));  // selected but disabled: not among the enabled values
  changes.clear();
  QTest::keyClick(view, Qt::Key_Right);
  QTest::keyClick(view, Qt::Key_Left);
  // b is not in the enabled list, so each key targets index 0, which is a. The second "a" also
  // shows that reporting left the selection alone: had it moved to a, Left would have found
  // nothing to change. The extra parentheses keep the commas inside the braces from splitting the
  // macro's arguments.
  EXPECT_EQ(changes, (std::vector<QString>{"a", "a"}));
  EXPECT_EQ(view->labelStyle(1).color, view->colors().selectedLabel) << "a disabled selected segment keeps the selected colours";

  set(QString("a"));
  changes.clear();
  auto* a = view->findChild<QWidget*>("seg-a");
  auto* b = view->findChild<QWidget*>("seg-b");
  auto* c = view->findChild<QWidget*>("seg-c");
  ASSERT_TRUE(a && b && c);
  QTest::mouseClick(a, Qt::LeftButton);
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_TRUE(changes.empty()) << "tapping the chosen or a disabled segment calls nothing";
  // The key clicks above had set the flag, so this fails if the presses leave it standing.
  EXPECT_FALSE(view->keyboardUsed()) << "a pointer press clears the keyboard flag";
  QTest::mouseClick(c, Qt::LeftButton);
  EXPECT_EQ(changes, std::vector<QString>{"c"});
  EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);
  // The selection is a again, so B now shows its plain disabled look; the same segment had the
  // selected colour while it was the chosen one.
  EXPECT_EQ(view->labelStyle(1).color, view->colors().disabledLabel);
  EXPECT_EQ(view->labelStyle(1).weight, 400);
}

TEST(SegmentedTest, OwnStylesKeepTheirFaceAndTakeTheStateColours) {
  QWidget window;
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  auto* view = new VnSegmentedView(&window);
  theme::VnTextStyle big;
  big.size = 18;
  big.weight = 500;
  big.color = Qt::red;
  // Both segments carry the same red 18 px style and index 1 is selected, so a difference in
  // colour between them can come only from their state.
  view->setSegments({{"A", true, {}, big, "seg-small"}, {"A", true, {}, big, "seg-large"}}, 1);
  EXPECT_EQ(view->labelStyle(1).size, 18);
  EXPECT_EQ(view->labelStyle(1).color, view->colors().selectedLabel);
  EXPECT_EQ(view->labelStyle(0).color, view->colors().label);
}

TEST(SliderTest, Geometry) {
  const double inf = std::numeric_limits<double>::infinity();
  // Each row goes from pointer x to a fraction of the width held within 0 to 1, then to a value,
  // then to the nearest step, and is capped at max. With step 5, x 52 of 100 and max 200 give 104,
  // hence 105. At the far end, max 7 rounds to 5, while max 8 would round to 10 and is cut back to
  // 8. Zero width, an infinite max and a NaN position all give 0.
  const struct {
    std::optional<double> step;
    double x, width, max, value;
  } rows[] = {
      {{}, 50, 100, 200, 100},  {5.0, 51, 100, 200, 100}, {5.0, 52, 100, 200, 105}, {{}, 10, 0, 200, 0},
      {{}, -5, 100, 200, 0},    {{}, 50, 100, inf, 0},    {{}, 150, 100, 7, 7},     {5.0, 150, 100, 7, 5},
      {5.0, 150, 100, 8, 8},    {{}, std::nan(""), 100, 10, 0},
  };
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(vnSliderValueAt(r.step, r.x, r.width, r.max), r.value) << r.x << " " << r.max;
  EXPECT_EQ(vnSliderFraction(5, 0), 0);
  EXPECT_EQ(vnSliderFraction(150, 100), 1);
  // NaN compares false with every bound, so an ordinary clamp would pass it on; it has to come out
  // as 0.
  EXPECT_EQ(vnSliderFraction(std::nan(""), 100), 0);
  EXPECT_EQ(vnSliderFraction(25, 100), 0.25);
  // The thumb travels over the track width less its own width: (100 - 14) * 0.5 is 43. On the 10
  // px track that travel would be -4, so it is held at 0 and the thumb does not start left of the
  // track.
  EXPECT_EQ(vnSliderThumbLeft(10, 0.5, 14), 0) << "a 14-px thumb on a 10-px track";
  EXPECT_EQ(vnSliderThumbLeft(100, 1, 14), 86);
  EXPECT_EQ(vnSliderThumbLeft(100, 0.5, 14), 43);
}

TEST(SliderTest, TapReportsOneValueAndDragEndReportsTheCallersValue) {
  QWidget window;
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  auto* s = new VnSlider(&window);
  s->setGeometry(0, 0, 200, 32);
  // With a maximum equal to the 200 px width, one pixel is worth one unit, so the x positions
  // below read directly as values before rounding to the step of 5.
  s->setMaximum(200);
  s->setStep(5.0);
  s->setValue(40);
  window.show();
  std::vector<std::pair<char, double>> events;
  // The callbacks only record and never call setValue(), so the value the caller passed in stays
  // 40 for the whole test.
  s->setOnChangeStart([&](double v) { events.push_back({'s', v}); });
  s->setOnChanged([&](double v) { events.push_back({'c', v}); });
  s->setOnChangeEnd([&](double v) { events.push_back({'e', v}); });
  QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(101, 16));
  // x 101 rounds to 100, and a tap sends start, change and end in that order with that one value.
  EXPECT_EQ(events, (std::vector<std::pair<char, double>>{{'s', 100}, {'c', 100}, {'e', 100}}));
  events.clear();
  QTest::mousePress(s, Qt::LeftButton, {}, QPoint(20, 16));
  QTest::mouseMove(s, QPoint(60, 16));
  EXPECT_TRUE(s->dragging());
  QTest::mouseMove(s, QPoint(150, 16));
  QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(150, 16));
  // How many changes arrive between press and release is left open; three is the least that makes
  // the first, second-last and last entries below distinct.
  ASSERT_GE(events.size(), 3u);
  // The start value belongs to the press at x 20, not to the later point where the move counts as
  // a drag.
  EXPECT_EQ(events.front(), (std::pair<char, double>{'s', 20}));
  EXPECT_EQ(events[events.size() - 2], (std::pair<char, double>{'c', 150}));
  // After a drag the end callback does not carry the last position, so an owner has to keep the
  // value from the change callback; 150 was reported there just before.
  EXPECT_EQ(events.back(), (std::pair<char, double>{'e', 40})) << "the value the caller passed in";
  EXPECT_FALSE(s->dragging());
}

TEST(TextMenuTest, EntriesAreLabelledAndActOnTheField) {
  QWidget window;
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
  auto* field = new QLineEdit("hello world", &window);
  window.show();
  // Copy and Delete act on a selection, so "hello" is selected before the entries are built.
  field->setSelection(0, 5);
  const auto entries = textMenuEntries(field);
  QStringList labels;
  for (const auto& e : entries) labels << e.label;
  EXPECT_TRUE(labels.contains("Delete"));
  EXPECT_TRUE(labels.contains("Copy"));
  EXPECT_TRUE(labels.contains("Select All"));
  for (const QString& l : labels) EXPECT_FALSE(l.isEmpty());

  QWidget* menu = showVnTextContextMenu(field, field->mapToGlobal(QPoint(0, 0)));
  EXPECT_EQ(menu->objectName(), "vn-text-menu");
  EXPECT_EQ(menu->width(), 180);
  field->deselect();
  // These entries were built while "hello" was selected, yet the action works on the field as it
  // is now: after deselect() it still selects the full text.
  for (const auto& e : entries)
    if (e.label == "Select All") e.action();
  EXPECT_EQ(field->selectedText(), "hello world");
  menu->close();
}

// A menu opened near the bottom or right of the screen shows whole: it opens
// above its target when it does not fit below, and is pushed in from the side.
TEST(FlyoutTest, APanelStaysInsideTheScreen) {
  const QRect screen(0, 0, 1000, 700);
  const QSize menu(240, 200);
  struct Case {
    const char* name;
    QRect target;
    FlyoutPlacement placement;
    // When set, this point is the anchor in place of target, which the right-click case leaves
    // empty.
    std::optional<QPoint> at;
    QPoint expected;
  };
  // The gap to the target is 8 px. Below a row at y 100 of height 20 gives 100 + 20 + 8 = 128. At
  // y 600 the panel would end at 828, past 700, so it goes above: 600 - 8 - 200 = 392. At x 960 it
  // is pushed left to 1000 - 240 = 760. Above y 50 would be -158, so it drops below to 78. A 900
  // px panel fits on neither side and starts at 0.
  const std::vector<Case> cases{
      {"room below", {100, 100, 40, 20}, FlyoutPlacement::belowLeft, {}, {100, 128}},
      {"row at the bottom opens above", {100, 600, 40, 20}, FlyoutPlacement::belowLeft, {}, {100, 392}},
      {"button at the right edge", {960, 100, 40, 20}, FlyoutPlacement::belowLeft, {}, {760, 128}},
      {"right-click near the corner", {}, FlyoutPlacement::belowLeft, QPoint(900, 650), {760, 442}},
      {"above with no room there opens below", {100, 50, 40, 20}, FlyoutPlacement::aboveCenter, {}, {0, 78}},
      {"taller than the screen starts at its top", {100, 300, 40, 20}, FlyoutPlacement::belowLeft, {}, {100, 0}},
  };
  for (const Case& c : cases) {
    // The size hangs on the case's name: a case that does not start with "taller" gets the
    // ordinary 240 by 200 menu.
    const QSize size = std::string(c.name).starts_with("taller") ? QSize(240, 900) : menu;
    EXPECT_EQ(VnFlyout::placeWithin(c.target, size, c.placement, c.at, screen), c.expected) << c.name;
  }
  // An empty rectangle must not be read as a screen with no room; the panel keeps y 628 although
  // it would run past the 700 px used above.
  EXPECT_EQ(VnFlyout::placeWithin({100, 600, 40, 20}, menu, FlyoutPlacement::belowLeft, {}, QRect()), QPoint(100, 628))
      << "no screen known: placed as asked";
}

TEST(FlyoutTest, AMenuOfAButtonAtTheWindowsEdgeOpensInsideTheWindow) {
  // A window smaller than the screen, its row's "…" button at its right edge.
  QWidget window;
  window.setGeometry(40, 40, 500, 400);
  auto* button = new QWidget(&window);
  // The button ends at 492 of the window's 500 px width and 392 of its 400 px height, so a 220 by
  // 160 menu placed below its left edge would leave the window both to the right and at the
  // bottom.
  button->setGeometry(460, 360, 32, 32);
  window.show();
  // The global position read further down is settled only once the window is really on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* flyout = openVnFlyout(
      button,
      [](QWidget* p) {
        auto* menu = new QWidget(p);
        menu->setFixedSize(220, 160);
        return menu;
      },
      FlyoutPlacement::belowLeft, 240);
  ASSERT_NE(flyout, nullptr);
  // The limit checked is the window's own area in global coordinates, which is tighter than the
  // screen.
  const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
  EXPECT_TRUE(inside.contains(flyout->geometry())) << flyout->geometry().x() << "," << flyout->geometry().y();
  flyout->close();
}

TEST(FlyoutTest, PlacementAndCompletionOnClose) {
  const QRect target(100, 100, 40, 20);
  const QSize size(200, 80);
  // placeFor() knows no screen and corrects nothing. belowRight lines up the right edges, 140 -
  // 200 = -60, and may go negative; aboveCenter gives 120 - 100 = 20 across and 100 - 8 - 80 = 12
  // down. A given point replaces the target and keeps the 8 px gap.
  EXPECT_EQ(VnFlyout::placeFor(target, size, FlyoutPlacement::belowLeft, {}), QPoint(100, 128));
  EXPECT_EQ(VnFlyout::placeFor(target, size, FlyoutPlacement::belowRight, {}), QPoint(-60, 128));
  EXPECT_EQ(VnFlyout::placeFor(target, size, FlyoutPlacement::aboveCenter, {}), QPoint(20, 12));
  EXPECT_EQ(VnFlyout::placeFor(target, size, FlyoutPlacement::belowLeft, QPoint(5, 6)), QPoint(5, 14));

  QWidget window;
  window.show();
  bool done = false;
  auto task = showVnFlyout(&window, [](QWidget* p) { return new QWidget(p); }, FlyoutPlacement::belowLeft, 300);
  task.then([&] { done = true; });
  // The task gives no handle to the panel, so it is found as a child of the window it was opened
  // on.
  auto* flyout = window.findChild<VnFlyout*>();
  ASSERT_NE(flyout, nullptr);
  EXPECT_LE(flyout->width(), 300);
  EXPECT_FALSE(done);
  flyout->close();
  // Completion may be delivered through the event loop, so it gets a turn before done is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace vn::kit

namespace vn::kit {
namespace {

TEST(ComboBoxTest, ReportsTheChosenValueAndShowsTheCallersSelection) {
  QWidget window;
  desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::dark()));
  VnComboBox<int> combo(&window);
  std::vector<int> chosen;
  combo.set({{1, "Small"}, {2, "Medium"}, {3, "Large"}}, 2, [&](const int& v) { chosen.push_back(v); }, "Pick one");
  EXPECT_EQ(combo.view()->currentText(), "Medium");
  // Emitting the signal by hand stands for a user's pick: row index 2 must come back as that row's
  // value, 3, and not as the index.
  emit combo.view()->activated(2);
  EXPECT_EQ(chosen, std::vector<int>{3});
  combo.set({{1, "Small"}}, std::nullopt, {}, "Pick one");
  // No selection has to give index -1; a combo box left to itself would show its first row once it
  // has one.
  EXPECT_EQ(combo.view()->currentIndex(), -1);
  EXPECT_EQ(combo.view()->palette().color(QPalette::Base), desktoptheme::VnPalette::dark().popover);
}

// The contrast between the most common colour of the box's face and the
// colour that stands out most from it, inside the frame where the chosen
// text is written: the text's.
double faceContrast(QWidget* box) {
  // RGB32 has no transparency, so equal colours give equal map keys.
  const QImage shot = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // For the 184 by 36 box below this covers x 6 to 91 and y 6 to 29, so the frame and the right
  // half are not counted. A box must be at least 14 by 13 pixels, or counts is empty and has no
  // first entry to read.
  const QRect text(6, 6, shot.width() / 2 - 6, shot.height() - 12);
  std::map<QRgb, int> counts;
  for (int y = text.top(); y <= text.bottom(); ++y)
    for (int x = text.left(); x <= text.right(); ++x) ++counts[shot.pixel(x, y)];
  QRgb face = counts.begin()->first;
  for (const auto& [c, n] : counts)
    if (n > counts[face]) face = c;
  // 1 is the ratio of a colour to itself, so a face without visible text returns 1.
  double best = 1;
  for (const auto& [c, n] : counts) best = std::max(best, theme::contrastRatio(QColor(face), QColor(c)));
  return best;
}

TEST(ComboBoxTest, TextStandsOutInThePartItIsPlacedUnder) {
  using desktoptheme::VnPalette;
  // The window's theme and then the theme of the part the box ends up in
  // (the reader carries its own): built before it is placed, as a pane is.
  const std::pair<const VnPalette*, const VnPalette*> cases[] = {
      {&VnPalette::dark(), &VnPalette::light()}, {&VnPalette::light(), &VnPalette::dark()},
      {&VnPalette::dark(), &VnPalette::dark()},  {&VnPalette::light(), &VnPalette::light()}};
  for (const auto& [outer, inner] : cases) {
    SCOPED_TRACE(std::string(outer == &VnPalette::dark() ? "dark" : "light") + " window, " +
                 (inner == &VnPalette::dark() ? "dark" : "light") + " part");
    QWidget window;
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(*outer));
    VnComboBox<int> combo;
    combo.set({{1, "Small"}, {2, "Medium"}}, 2, {});
    auto* part = new QWidget(&window);
    desktoptheme::installVnTheme(part, desktoptheme::buildVnTheme(*inner));
    // The box was built without a parent, so this is the moment it comes under the part's theme,
    // and its colours have to follow.
    combo.view()->setParent(part);
    combo.view()->setGeometry(10, 10, 184, 36);
    window.resize(240, 80);
    part->resize(240, 80);
    // Shown last, so that the part and the box appear along with it; children added to a visible
    // window would each need their own show().
    window.show();
    // 4.5 is the contrast WCAG asks for between normal-size text and its background.
    EXPECT_GE(faceContrast(combo.view()), 4.5);
    delete combo.view();
  }
}

}  // namespace
}  // namespace vn::kit
