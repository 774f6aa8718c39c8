// The kit theme built from a palette, the window's theme reaching views built
// before they are placed, colours following a change of theme, and the
// reduced-motion rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_follow.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_theme.h"
#include "shared/theme/display_settings.h"

#include <vector>

namespace vn::desktoptheme {
namespace {

using std::chrono::milliseconds;
using theme::DisplaySettings;
using theme::provideDisplaySettings;
using theme::VarnoletMotion;

// Expected colours are read from the palette under test, so the same checks hold for light and
// dark and fail if a part is wired to the wrong slot.
TEST(BuildVnThemeTest, FocusTooltipAndSurfacesFollowThePalette) {
  for (const VnPalette* p : {&VnPalette::light(), &VnPalette::dark()}) {
    const VnTheme t = buildVnTheme(*p);
    EXPECT_EQ(t.brightness, p->brightness);
    EXPECT_EQ(t.focusBorder.radius, 8);
    EXPECT_EQ(t.focusBorder.outerWidth, 2);
    EXPECT_EQ(t.focusBorder.outerColor, p->accent);
    EXPECT_EQ(t.focusBorder.innerWidth, 1);
    EXPECT_EQ(t.focusBorder.innerColor, p->canvas);
    EXPECT_FALSE(t.focusBorder.glow);
    EXPECT_EQ(t.tooltip.padding, QMarginsF(10, 6, 10, 6));
    EXPECT_EQ(t.tooltip.background, p->textPrimary);
    EXPECT_EQ(t.tooltip.radius, 8);
    EXPECT_EQ(t.tooltip.wait, milliseconds(500));
    // The tooltip is inverted: its fill is the main text colour and its text the canvas colour.
    // The meta style has its own muted colour, so it must be recoloured here.
    EXPECT_EQ(t.tooltip.text, VnType(*p).meta().withColor(p->canvas));
    EXPECT_EQ(t.scaffoldBackground, p->canvas);
    EXPECT_EQ(t.backdrop, p->canvas);
    EXPECT_EQ(t.cardColor, p->surface);
    EXPECT_EQ(t.menuColor, p->popover);
    EXPECT_EQ(t.selectionColor, p->accentTint);
    EXPECT_EQ(t.typography, VnType::fluent(*p));
    // The theme carries the palette it was built from; VnContext::vn depends on it and gives light
    // when it has been reset.
    EXPECT_EQ(t.palette, *p);
    EXPECT_EQ(t.resources.textFillPrimary, p->textPrimary);
    EXPECT_EQ(t.resources.textFillDisabled, p->textDisabled);
    // Not every resource comes from the palette: this fill stays the kit's standard one for the
    // brightness, while the text fills above are replaced.
    EXPECT_EQ(t.resources.controlFillDefault, KitResources::standard(p->brightness).controlFillDefault);
    EXPECT_EQ(t.slider.thumb, p->accent);
    EXPECT_EQ(t.slider.inactiveTrack, p->border);
    EXPECT_EQ(t.animationDuration, milliseconds(200));
  }
}

TEST(BuildVnThemeTest, AccentSwatchShades) {
  const VnPalette& p = VnPalette::light();
  // The seven shade names share three colours: the two darkest are the pressed accent, the four in
  // the middle the plain accent, and the lightest the hover fill.
  const AccentSwatch s = buildVnTheme(p).accent;
  for (auto key : {u"darkest", u"darker"}) EXPECT_EQ(s.shade(key), p.accentPressed);
  for (auto key : {u"dark", u"normal", u"light", u"lighter"}) EXPECT_EQ(s.shade(key), p.accent);
  EXPECT_EQ(s.shade(u"lightest"), p.hoverFill);
}

// States can be combined, so the order in which they are tested matters: disabled beats hovered,
// and pressed beats hovered. The fields left out of each braced state are false.
TEST(BuildVnThemeTest, DefaultButtonColoursByState) {
  const ButtonStyle b = buildVnTheme(VnPalette::dark()).button;
  EXPECT_EQ(b.background({.hovered = true}).rgba(), 0xFF252320u);
  EXPECT_EQ(b.foreground({.hovered = true}).rgba(), 0xFFFAF9F5u);
  // A disabled button under the pointer keeps the canvas it has at rest; testing hover first would
  // light it up.
  EXPECT_EQ(b.background({.disabled = true, .hovered = true}).rgba(), VnPalette::dark().canvas.rgba());
  EXPECT_EQ(b.foreground({.disabled = true}).rgba(), 0xFF8A877Fu);
  EXPECT_EQ(b.background({.hovered = true, .pressed = true}), VnPalette::dark().pressedFill);
  EXPECT_EQ(b.background({}), VnPalette::dark().canvas);
  EXPECT_EQ(b.radius, 8);
  EXPECT_EQ(b.borderWidth, 1);
  EXPECT_EQ(b.borderColor, VnPalette::dark().border);
}

// When checked, the fill stays canvas and the ring changes: 5 wide at rest, 4 when hovered, and 5
// again when pressed while hovered, still in the pressed accent. When unchecked, hover and press
// change the fill, and disabling changes the ring's colour.
TEST(BuildVnThemeTest, RadioRingsByCheckedAndState) {
  const VnPalette& p = VnPalette::light();
  const RadioStyle r = buildVnTheme(p).radio;
  struct {
    bool checked;
    VnStates s;
    QColor fill, ring;
    qreal width;
  } rows[] = {
      {true, {}, p.canvas, p.accent, 5},
      {true, {.hovered = true}, p.canvas, p.accentPressed, 4},
      {true, {.hovered = true, .pressed = true}, p.canvas, p.accentPressed, 5},
      {true, {.disabled = true}, p.canvas, p.accentDisabled, 5},
      {false, {}, p.canvas, p.textDisabled, 1},
      {false, {.hovered = true}, p.hoverFill, p.textDisabled, 1},
      {false, {.pressed = true}, p.pressedFill, p.textDisabled, 4.5},
      {false, {.disabled = true}, p.canvas, p.border, 1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(r.fill(row.checked, row.s), row.fill);
    EXPECT_EQ(r.ring(row.checked, row.s), row.ring);
    // Exact comparison is sound here, as 4.5 and the whole numbers are held exactly in a double.
    EXPECT_EQ(r.ringWidth(row.checked, row.s), row.width);
  }
}

TEST(VnMotionTest, ReducedMotionZeroesEveryDuration) {
  QWidget window;
  QWidget control(&window);
  // The two lookups differ when no display settings are provided: VnMotion takes it as full
  // motion, while VarnoletMotion throws.
  EXPECT_FALSE(VnMotion::reduced(&control)) << "no display settings";
  EXPECT_EQ(VnMotion::of(&control, milliseconds(240)), milliseconds(240));
  EXPECT_THROW(VarnoletMotion::reduceMotion(&control), std::logic_error);

  // Either of the two settings is enough to reduce motion; they need not both be on.
  const struct {
    DisplaySettings s;
    bool reduced;
  } rows[] = {{{false, false}, false}, {{true, false}, true}, {{false, true}, true}, {{true, true}, true}};
  for (const auto& row : rows) {
    // Providing again on the same window replaces the earlier settings, so each row starts from
    // its own values alone.
    provideDisplaySettings(&window, row.s);
    EXPECT_EQ(VnMotion::reduced(&control), row.reduced);
    EXPECT_EQ(VarnoletMotion::reduceMotion(&control), row.reduced);
    // Reduced motion means zero, not a shorter time: 460 ms becomes 0 just as 120 ms does.
    for (int ms : {120, 180, 200, 240, 250, 460})
      EXPECT_EQ(VnMotion::of(&control, milliseconds(ms)), row.reduced ? milliseconds(0) : milliseconds(ms));
  }
}

TEST(VnContextTest, AViewBuiltBeforeItIsPlacedReadsTheWindowsThemeAndAPartsThemeStaysItsOwn) {
  QWidget window;
  installVnTheme(&window, buildVnTheme(VnPalette::dark()));
  QWidget loose;
  // This widget has no parent, so walking up finds no theme. The lookup then takes the window's
  // theme, which spares a view from reading light colours before it is placed.
  EXPECT_EQ(VnContext::vn(&loose), VnPalette::dark()) << "not the light palette";
  QWidget part(&window);
  // The part has a parent, so its theme covers its own subtree and must not replace the one that
  // loose views fall back on.
  installVnTheme(&part, buildVnTheme(VnPalette::light()));
  QWidget later;
  EXPECT_EQ(VnContext::vn(&later), VnPalette::dark()) << "a part's own theme is not the window's";
  // The widget named later already exists, and still gets the new palette: the theme is looked up
  // at each call, not stored when the widget is built.
  installVnTheme(&window, buildVnTheme(VnPalette::light()));
  EXPECT_EQ(VnContext::vn(&later), VnPalette::light());
}

// A view laid over the whole window beside the themed one (a flyout, a card)
// hears of a change of theme as a palette change, and reads the new theme then.
TEST(VnContextTest, WhatTheWindowHoldsBesideTheThemedViewHearsOfASwitch) {
  class Overlay final : public QWidget {
   public:
    using QWidget::QWidget;
    std::vector<theme::Brightness> heard;

   protected:
    void changeEvent(QEvent* event) override {
      // Reads the theme inside the event instead of after it. The new theme must therefore be in
      // place before Qt sends the palette change; the other order would record the old brightness.
      if (event->type() == QEvent::PaletteChange) heard.push_back(VnContext::vn(this).brightness);
      QWidget::changeEvent(event);
    }
  };
  QWidget window;
  QWidget view(&window);
  Overlay overlay(&window);
  installVnTheme(&view, buildVnTheme(VnPalette::light()));
  // The first install may have been heard too; clearing leaves only what the switch from light to
  // dark sends.
  overlay.heard.clear();
  installVnTheme(&view, buildVnTheme(VnPalette::dark()));
  ASSERT_FALSE(overlay.heard.empty()) << "the overlay was never told";
  // One switch may send more than one palette change, so the test looks at the last reading and
  // not at the number of them.
  EXPECT_EQ(overlay.heard.back(), theme::Brightness::dark);
  // Qt passes palettes from parent to child, never between siblings, so installing on the view has
  // to reach the overlay by way of more than the view itself.
  EXPECT_EQ(overlay.palette().color(QPalette::Window), view.palette().color(QPalette::Window));
}

TEST(VnContextTest, ATooltipIsDrawnInTheWindowsThemeAndFollowsASwitch) {
  QWidget window;
  window.resize(300, 200);
  window.show();
  // The tip is a real top-level widget shown for this window, so the window has to be on screen
  // first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const VnPalette* p : {&VnPalette::dark(), &VnPalette::light()}) {
    installVnTheme(&window, buildVnTheme(*p));
    // QToolTip's palette and font are static, shared by the whole application, so each install has
    // to set them again or tips keep the previous theme.
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), p->textPrimary);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), p->canvas);
    EXPECT_EQ(QToolTip::font(), VnType(*p).meta().font());
    QToolTip::showText(window.mapToGlobal(QPoint(20, 20)), QStringLiteral("Transcribe this chapter"), &window);
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // QTipLabel is a private Qt class with no public header, so the tip is found by its class
      // name among the top-level widgets.
      if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    }
    ASSERT_NE(tip, nullptr);
    const QImage shot = tip->grab().toImage();
    // The sample is taken halfway across and one pixel down: past the edge row and still inside
    // the 6 px padding above the text, so no letter can cover it. rgb() leaves alpha out of the
    // comparison.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 1).rgb(), p->textPrimary.rgb()) << "the tip's own fill";
    QToolTip::hideText();
  }
}

TEST(VnFollowTest, ColoursOfTheOtherThemeBecomeTheSameNamedColour) {
  const VnPalette& light = VnPalette::light();
  const VnPalette& dark = VnPalette::dark();
  struct Case {
    const char* name;
    const VnPalette& now;
    QColor color;
    QColor want;
    // True means that colours belonging to the dock are left as they are. The last four rows pass
    // false, where the same value has to be read as ordinary text.
    bool onDock = true;
  };
  const Case cases[] = {
      {"light text in the dark", dark, light.textPrimary, dark.textPrimary},
      {"dark text in the light", light, dark.textSecondary, light.textSecondary},
      {"the light accent in the dark", dark, light.accent, dark.accent},
      {"on the accent", dark, light.onAccent, dark.onAccent},
      {"its own text stays", dark, dark.textMuted, dark.textMuted},
      {"the dock's text, the same in both", light, light.dockText, light.dockText},
      {"a colour of no palette", dark, QColor(1, 2, 3), QColor(1, 2, 3)},
      // The dark theme's main and tertiary texts are the light dock's texts.
      {"dark text off the dock in the light", light, dark.textPrimary, light.textPrimary, false},
      {"dark tertiary text off the dock in the light", light, dark.textTertiary, light.textTertiary, false},
      {"light text off the dock in the dark", dark, light.textPrimary, dark.textPrimary, false},
      {"the dark's own text off the dock", dark, dark.textPrimary, dark.textPrimary, false},
  };
  // A colour is changed only when it belongs to the other theme: light.accent under dark becomes
  // dark.accent, while a colour of the current palette, or of neither, such as 1, 2, 3, comes back
  // as given.
  for (const Case& c : cases) EXPECT_EQ(followTheme(c.now, c.color, c.onDock), c.want) << c.name;
}

// A widget that notes the colour its painter follows the dark text to.
class FollowProbe final : public QWidget {
 public:
  using QWidget::QWidget;
  // Stays an invalid QColor until the first paint, which equals no real colour, so a probe that
  // was never painted fails its check.
  QColor seen;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // themedColor is given only the painter, so the theme and the dock mark both have to be found
    // from the widget it paints on.
    seen = themedColor(p, VnPalette::dark().textPrimary);
  }
};

// A painter on a widget under a marked dock strip keeps the dock's colours;
// anywhere else the dark theme's texts become the light theme's.
TEST(VnFollowTest, APainterFollowsAsOnOrOffTheDock) {
  const VnPalette& light = VnPalette::light();
  QWidget window;
  installVnTheme(&window, buildVnTheme(light));
  auto* page = new FollowProbe(&window);
  auto* dock = new QWidget(&window);
  markDockStrip(dock);
  // The title carries no mark itself; it counts as on the dock because its parent is marked.
  auto* title = new FollowProbe(dock);
  auto* unmarked = new FollowProbe(&window);
  markDockStrip(unmarked);
  // Passing false takes the mark back, and the widget must then behave as if it had never been
  // marked.
  markDockStrip(unmarked, false);
  EXPECT_TRUE(onDockStrip(title));
  EXPECT_FALSE(onDockStrip(page));
  EXPECT_FALSE(onDockStrip(unmarked));
  for (FollowProbe* w : {page, title, unmarked}) {
    // grab() runs paintEvent without the window being shown, so each probe has its colour before
    // the checks below.
    w->resize(4, 4);
    (void)w->grab();
  }
  EXPECT_EQ(page->seen, light.textPrimary);
  // All three probes asked for the dark theme's main text; the one under the strip gets the dock's
  // text, the other two the light theme's main text.
  EXPECT_EQ(title->seen, light.dockText);
  EXPECT_EQ(unmarked->seen, light.textPrimary);
}

}  // namespace
}  // namespace vn::desktoptheme
