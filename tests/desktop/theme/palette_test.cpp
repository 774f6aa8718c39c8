// The palette's exact colours, its lookup from a UI context, and interpolation.
#include <gtest/gtest.h>

#include <QWidget>

#include "desktop/theme/vn_choice_colors.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_palette.h"
#include "desktop/theme/vn_shadows.h"
#include "shared/theme/vn_colors.h"

namespace vn::desktoptheme {
namespace {

using theme::AppTheme;
using theme::Brightness;
using theme::provideAppTheme;
using theme::VnColors;
using theme::VnColorsX;

// Packs a colour as 0xAARRGGBB, so one comparison covers alpha as well as the three channels, and
// a failure prints a single number.
QRgb argb(const QColor& c) { return c.rgba(); }

// The table is matched by position, the light value first in each pair. A row too few still
// compiles, because std::array fills the rest with zeros, and then shows up as a mismatch in the
// last slots. A new slot therefore needs its row at the same place as in colors().
TEST(VnPaletteTest, EachSlotHoldsItsLightAndDarkColour) {
  // Slot order as the palette lists it: canvas first, dockShadow last.
  const std::array<std::pair<QRgb, QRgb>, VnPalette::kColorCount> expected = {{
      {0xFFFAF9F5, 0xFF181715}, {0xFFF5F0E8, 0xFF1F1E1B}, {0xFFEFE9DE, 0xFF252320}, {0xFFE8E0D2, 0xFF302E2A},
      {0xFFFAF9F5, 0xFF2B2926}, {0xFF141413, 0xFFFAF9F5}, {0xFF252523, 0xFFE8E5DE}, {0xFF3D3D3A, 0xFFCFCBC3},
      {0xFF6C6A64, 0xFFA09D96}, {0xFF5F5D57, 0xFFA09D96}, {0xFF8E8B82, 0xFF8A877F}, {0xFFE6DFD8, 0x1AFAF9F5},
      {0xFFEBE6DF, 0x0FFAF9F5}, {0xFF6F3825, 0xFFC98A6A}, {0xFF64210A, 0xFFB06A4A}, {0xFFE6DFD8, 0xFF302E2A},
      {0xFFFFFFFF, 0xFF181715}, {0x1A6F3825, 0x26C98A6A}, {0x73141413, 0x99000000}, {0xFFA33F35, 0xFFE3957F},
      {0xFF5DB872, 0xFF5DB872}, {0xFFD4A017, 0xFFD4A017}, {0xFF181715, 0xFF252320}, {0xFF252320, 0xFF252320},
      {0xFFFAF9F5, 0xFFFAF9F5}, {0xFFA09D96, 0xFFA09D96}, {0xFFC98A6A, 0xFFC98A6A}, {0xFF181715, 0xFF181715},
      {0x1AFAF9F5, 0x1AFAF9F5}, {0x1F141413, 0x80000000},
  }};
  const auto light = VnPalette::light().colors();
  const auto dark = VnPalette::dark().colors();
  for (int i = 0; i < VnPalette::kColorCount; ++i) {
    // Slots are counted from 1 in the message, so slot 1 is row 0 of the table.
    EXPECT_EQ(argb(light[i]), expected[i].first) << "light slot " << i + 1;
    EXPECT_EQ(argb(dark[i]), expected[i].second) << "dark slot " << i + 1;
  }
  EXPECT_EQ(VnPalette::light().brightness, Brightness::light);
  EXPECT_EQ(VnPalette::dark().brightness, Brightness::dark);
  // The loop reads colours by index alone; these two tie the named members to the values found
  // there.
  EXPECT_EQ(argb(VnPalette::light().accent), 0xFF6F3825u);
  EXPECT_EQ(argb(VnPalette::dark().canvas), 0xFF181715u);
}

TEST(VnPaletteTest, DockStaysDarkInBothThemes) {
  for (const VnPalette* p : {&VnPalette::light(), &VnPalette::dark()}) {
    // lightness() runs from 0 to 255, so the two bounds ask for a dark strip with light text in
    // either theme, without fixing the shades.
    EXPECT_LT(p->dockSurface.lightness(), 60);
    EXPECT_GT(p->dockText.lightness(), 200);
    EXPECT_EQ(argb(p->dockAccent), 0xFFC98A6Au);
  }
}

TEST(VnPaletteTest, ContextReadsThePaletteTheWindowCarries) {
  QWidget bare;
  QWidget child(&bare);
  // This must run before a theme is installed below: a widget with no theme above it takes the
  // theme of a themed window when there is one.
  EXPECT_EQ(VnContext::vn(&child), VnPalette::light()) << "no theme anywhere gives light";

  QWidget window;
  auto* page = new QWidget(&window);
  auto* button = new QWidget(page);
  installVnTheme(&window, buildVnTheme(VnPalette::dark()));
  EXPECT_EQ(VnContext::vn(button), VnPalette::dark());
  // Installing a theme also sets the widget's QPalette, which Qt hands down to children, so plain
  // Qt widgets are coloured without asking VnContext.
  EXPECT_EQ(button->palette().color(QPalette::Window), VnPalette::dark().canvas) << "stock widgets follow";

  VnTheme paletteless = buildVnTheme(VnPalette::dark());
  // The palette is an optional part of the theme. The lookup stops at the nearest theme, the
  // page's, and falls back to light there instead of going on to the window's dark one.
  paletteless.palette.reset();
  installVnTheme(page, paletteless);
  EXPECT_EQ(VnContext::vn(button), VnPalette::light()) << "a theme without the extension gives light";

  installVnTheme(page, buildVnTheme(VnPalette::light()));
  EXPECT_EQ(VnContext::vn(button), VnPalette::light());
  EXPECT_EQ(VnContext::vn(&window), VnPalette::dark()) << "the inner scope does not leak upwards";
}

TEST(VnPaletteTest, LerpMixesChannelsAndFlipsBrightnessAtHalf) {
  const VnPalette& light = VnPalette::light();
  const VnPalette& dark = VnPalette::dark();
  EXPECT_EQ(light.lerp(&dark, 0.49).brightness, Brightness::light);
  EXPECT_EQ(light.lerp(&dark, 0.5).brightness, Brightness::dark);
  // NaN is not less than 0.5, so it lands on the target's side.
  EXPECT_EQ(light.lerp(&dark, std::nan("")).brightness, Brightness::dark);
  // With no target the palette comes back unchanged, whatever the fraction.
  EXPECT_EQ(light.lerp(nullptr, 0.7), light);
  // Both ends must give the exact colours, or a finished theme change would leave shades that
  // equal neither palette.
  EXPECT_EQ(light.lerp(&dark, 0.0).colors(), light.colors());
  EXPECT_EQ(light.lerp(&dark, 1.0).colors(), dark.colors());

  // For canvas the sums work out as (250 + 24) / 2 = 137, (249 + 23) / 2 = 136 and (245 + 21) / 2
  // = 133, which is 0xFF898885. The border's alpha is (255 + 26) / 2 = 140.5, rounded up to 141.
  const VnPalette mid = light.lerp(&dark, 0.5);
  // canvas FAF9F5 -> 181715: every channel sum is even, so the midpoint is exact.
  EXPECT_EQ(argb(mid.canvas), qRgba((0xFA + 0x18) / 2, (0xF9 + 0x17) / 2, (0xF5 + 0x15) / 2, 0xFF));
  // border FFE6DFD8 -> 1AFAF9F5 mixes alpha too.
  EXPECT_EQ(qAlpha(argb(mid.border)), qRound((0xFF + 0x1A) / 2.0));
  // Red is averaged by itself, 230 and 250 giving 240. Weighting by alpha would pull it towards
  // the opaque light border, to about 232.
  EXPECT_EQ(qRed(argb(mid.border)), (0xE6 + 0xFA) / 2);
}

TEST(VnPaletteTest, ChoiceColoursAndDockShadowComeFromThePalette) {
  const VnPalette& p = VnPalette::dark();
  // Compared with palette members instead of literals, so the roles stay tied to their slots when
  // a colour changes.
  const VnChoiceColors c = VnChoiceColors::of(p);
  EXPECT_EQ(c.label, p.textPrimary);
  EXPECT_EQ(c.disabledLabel, p.textMuted);
  EXPECT_EQ(c.outline, p.textDisabled);
  EXPECT_EQ(c.selectedFill, p.accent);
  EXPECT_EQ(c.selectedLabel, p.onAccent);
  EXPECT_EQ(c.focusRing, p.accent);
  EXPECT_EQ(c.hoverFill, p.hoverFill);

  const auto shadows = VnShadows::dock(VnPalette::light());
  // An assertion that stops the test, since the lines below index the first shadow.
  ASSERT_EQ(shadows.size(), 1u);
  EXPECT_EQ(argb(shadows[0].color), 0x1F141413u);
  EXPECT_EQ(shadows[0].offset, QPointF(0, 12));
  EXPECT_EQ(shadows[0].blurRadius, 32);
  EXPECT_EQ(shadows[0].spreadRadius, 0);
}

TEST(VnColorsTest, SharedViewThemesCarryTheirColourSet) {
  EXPECT_EQ(argb(VnColors::light().surfaceAlt), 0xFFF7F4EEu);
  EXPECT_EQ(argb(VnColors::dark().hairline), 0x14FFFFFFu);
  EXPECT_EQ(VnColors::light().lerp(nullptr, 0.3), VnColors::light());
  EXPECT_EQ(VnColors::light().lerp(&VnColors::dark(), 1.0), VnColors::dark());
  EXPECT_EQ(argb(AppTheme::light().canvas), 0xFFFBF8F2u);
  EXPECT_EQ(argb(AppTheme::dark().bottomSheet), 0xFF161618u);
  // displayLarge is optional: the dark theme sets it and the light one leaves it empty, so code
  // reading it must check first.
  EXPECT_EQ(AppTheme::dark().displayLarge->weight, 800);
  EXPECT_FALSE(AppTheme::light().displayLarge.has_value());

  QWidget host;
  QWidget view(&host);
  // Unlike VnContext::vn, which falls back to a palette, this lookup throws when no theme was
  // provided above the view. A host must call provideAppTheme before its views ask for colours.
  EXPECT_THROW(VnColorsX::vn(&view), std::logic_error);
  provideAppTheme(&host, AppTheme::dark());
  EXPECT_EQ(VnColorsX::vn(&view), VnColors::dark());
}

}  // namespace
}  // namespace vn::desktoptheme
