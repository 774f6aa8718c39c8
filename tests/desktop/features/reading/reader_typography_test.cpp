// The resolved reader typography, the line-height factor, the themes and
// their palettes, and luminance.
#include "desktop/features/reading/typeset/reader_typography.h"

#include <QFontInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vn::reader {
namespace {

using prefs::AccessibilityProfile;
using prefs::LyricsAppearance;
using prefs::TranscriptFont;
using prefs::TranscriptFontSize;
using L = ReaderLayout;
using P = AccessibilityProfile;

// The spacing at which a profile's own line-height factor applies unscaled. Passing 1.5 for
// dyslexia would scale its factor by 1.5 / 1.6 and change the expected heights.
double defaultSpacing(P profile) {
  return profile == P::dyslexia ? 1.6 : profile == P::vision ? 1.25 : 1.5;
}

// Puts the arguments that vary most first and gives the rest neutral defaults: scale 1, the dark
// theme and a font counted as chosen, which keeps the true-paper font rule out of the way.
ReaderTypography resolved(L layout, P profile, double spacing, double scale = 1, ReaderTheme theme = ReaderTheme::dark,
                          bool fontChosen = true, LyricsAppearance appearance = {}) {
  return ReaderTypography::resolve(appearance, layout, profile, theme, fontChosen, spacing, scale);
}

TEST(ReaderTypography, WorkedValues) {
  struct Case {
    L layout;
    P profile;
    double size, lineHeight, indent;
    bool justify, hyphenate;
    double gap;
  };
  // The vision profile multiplies the base size by 1.3 and rounds: 18 gives 23.4, so 23. The line
  // height comes from the rounded size: 23 × 1.5 = 34.5, so 35. Dyslexia uses 1.65 on pages: 18 ×
  // 1.65 = 29.7, so 30. The stage uses 1.45: 30 × 1.45 = 43.5, so 44.
  for (const Case& c : {
           Case{L::twoPages, P::readingComprehension, 18, 27, 27, true, true, 0},
           Case{L::onePage, P::readingComprehension, 18, 27, 27, true, true, 0},
           Case{L::twoPages, P::dyslexia, 18, 30, 27, false, false, 0},
           Case{L::onePage, P::vision, 23, 35, 35, true, false, 0},
           Case{L::scroll, P::readingComprehension, 20, 30, 0, false, false, 18},
           Case{L::scroll, P::dyslexia, 20, 33, 0, false, false, 19.8},
           Case{L::scroll, P::vision, 26, 39, 0, false, false, 23.4},
           Case{L::stage, P::readingComprehension, 30, 44, 0, false, false, 0.9 * 44},
           Case{L::stage, P::dyslexia, 30, 44, 0, false, false, 0.9 * 44},
           Case{L::stage, P::vision, 39, 57, 0, false, false, 0.9 * 57},
       }) {
    const ReaderTypography t = resolved(c.layout, c.profile, defaultSpacing(c.profile));
    // Names the layout and the profile's number in a failure message, since the cases share the
    // same checks.
    const std::string what = readerLayoutId(c.layout).toStdString() + "/" + std::to_string(int(c.profile));
    EXPECT_EQ(t.fontSize, c.size) << what;
    EXPECT_EQ(t.style.bodyStyle.text.size, c.size) << what;
    EXPECT_EQ(t.style.lineHeight, c.lineHeight) << what;
    // The page layouts indent by 1.5 × the font size, not by the line height: dyslexia has 27 for
    // size 18 although its lines are 30 high. Scroll and stage have no indent and separate
    // paragraphs by a gap.
    EXPECT_EQ(t.style.indent, c.indent) << what;
    EXPECT_EQ(t.style.justify, c.justify) << what;
    EXPECT_EQ(t.style.hyphenate, c.hyphenate) << what;
    // The gap is not rounded, unlike the sizes above, so it is compared as a floating-point value.
    // On scroll it is 0.6 × the line height, for example 0.6 × 33 = 19.8.
    EXPECT_DOUBLE_EQ(t.style.paragraphGap, c.gap) << what;
  }
}

TEST(ReaderTypography, EdgeCasesOfSizeAndSpacing) {
  EXPECT_EQ(resolved(L::stage, P::vision, 1.25, 0.72).fontSize, 28);  // round(30 × 0.72 × 1.3)
  // The spacing acts as a ratio to the profile's default and is held between 0.75 and 1.25. Here
  // 2.0 / 1.5 is cut to 1.25, giving 18 × 1.5 × 1.25 = 33.75, so 34.
  EXPECT_EQ(resolved(L::twoPages, P::readingComprehension, 2.0).style.lineHeight, 34);
  // The lower bound: 1.0 / 1.5 is raised to 0.75, giving 18 × 1.125 = 20.25, so 20.
  EXPECT_EQ(resolved(L::twoPages, P::readingComprehension, 1.0).style.lineHeight, 20);
  EXPECT_DOUBLE_EQ(readerLineHeightFactor(L::twoPages, P::readingComprehension, false, 2.0), 1.875);
  EXPECT_DOUBLE_EQ(readerLineHeightFactor(L::twoPages, P::readingComprehension, false, 1.0), 1.125);
  // Dyslexia has a floor of its own on pages. The ratio bound alone would give 1.65 × 0.75 =
  // 1.2375, but the factor does not go below 1.5.
  EXPECT_DOUBLE_EQ(readerLineHeightFactor(L::twoPages, P::dyslexia, false, 1.0), 1.5);
  EXPECT_DOUBLE_EQ(readerLineHeightFactor(L::twoPages, P::readingComprehension, false, 5),
                   readerLineHeightFactor(L::twoPages, P::readingComprehension, false, 2.0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A spacing that is not finite counts as 1.5. Without that, NaN would pass through the
  // arithmetic into the line height.
  EXPECT_DOUBLE_EQ(readerLineHeightFactor(L::twoPages, P::readingComprehension, false, nan), 1.5);
  EXPECT_DOUBLE_EQ(readerLineHeightFactor(L::scroll, P::readingComprehension, false, inf), 1.5);
  // Replacing NaN by 1.5 is the same for all profiles, so dyslexia gets 1.65 × 1.5 / 1.6, about
  // 1.547, and not its full factor.
  EXPECT_NE(readerLineHeightFactor(L::twoPages, P::dyslexia, false, nan), 1.65);  // 1.5 is not dyslexia's default
  // The 1.5 floor for dyslexia does not hold on the stage, where 1.45 stays as it is.
  EXPECT_DOUBLE_EQ(readerLineHeightFactor(L::stage, P::dyslexia, false, 1.6), 1.45);
  // The chosen size scales by its ratio to the normal one.
  LyricsAppearance large;
  large.size = TranscriptFontSize::large;
  // 18 × 27 / 23 is about 21.1, so the large size gives 21 on pages.
  EXPECT_EQ(resolved(L::twoPages, P::readingComprehension, 1.5, 1, ReaderTheme::dark, true, large).fontSize,
            std::round(18.0 * 27 / 23));
}

TEST(ReaderTypography, FamiliesWeightsAndFeatures) {
  // The book font is used only when three things meet: the true-paper theme, the
  // reading-comprehension profile and no font chosen by the reader.
  const ReaderTypography caslon = resolved(L::twoPages, P::readingComprehension, 1.5, 1, ReaderTheme::truePaper, false);
  EXPECT_EQ(caslon.style.bodyStyle.text.families.value(0), "LibreCaslonText");
  // The same size 18 has 27 px lines in the other fonts; this font gets a tighter factor.
  EXPECT_EQ(caslon.style.lineHeight, 23);
  // The variable-font axis and the ordinary weight are separate values: the axis carries 430 while
  // the weight stays at 400. A change to one must not be assumed to move the other.
  EXPECT_EQ(caslon.style.bodyStyle.wghtAxis, 430);
  EXPECT_EQ(caslon.style.bodyStyle.text.weight, 400);
  EXPECT_EQ(caslon.style.bodyStyle.features, (QStringList{"kern", "liga", "onum"}));
  EXPECT_EQ(caslon.style.headingStyle.text.size, std::round(1.12 * 18));
  EXPECT_TRUE(caslon.style.headingStyle.text.italic);
  EXPECT_EQ(caslon.style.headingStyle.text.weight, 700);
  EXPECT_EQ(caslon.style.headingStyle.wghtAxis, 700);

  // A chosen font, another profile or another theme keep the appearance's font.
  LyricsAppearance lexend;
  lexend.font = TranscriptFont::lexend;
  // These three differ from the book-font case in one condition each: a chosen font, the dyslexia
  // profile and the sepia theme. One difference is enough to keep Lexend.
  for (const ReaderTypography& t :
       {resolved(L::twoPages, P::readingComprehension, 1.5, 1, ReaderTheme::truePaper, true, lexend),
        resolved(L::twoPages, P::dyslexia, 1.6, 1, ReaderTheme::truePaper, false, lexend),
        resolved(L::twoPages, P::readingComprehension, 1.5, 1, ReaderTheme::sepia, false, lexend)}) {
    EXPECT_EQ(t.style.bodyStyle.text.families.value(0), "Lexend");
    EXPECT_EQ(t.style.bodyStyle.features, QStringList{"kern"});
    EXPECT_EQ(t.style.bodyStyle.wghtAxis, 400);
  }
  LyricsAppearance system;
  system.font = TranscriptFont::system;
  // The system choice resolves to the Inter family by name and does not leave the family list
  // empty.
  EXPECT_EQ(resolved(L::scroll, P::readingComprehension, 1.5, 1, ReaderTheme::dark, true, system)
                .style.bodyStyle.text.families.value(0),
            "Inter");
  const ReaderTypography dyslexia = resolved(L::stage, P::dyslexia, 1.6);
  // Letter spacing for dyslexia is 0.04 × the font size, so 1.2 px at size 30. The other profile
  // checked below leaves the optional unset, which is not the same as a stored zero.
  EXPECT_DOUBLE_EQ(*dyslexia.style.bodyStyle.text.letterSpacing, 0.04 * 30);
  EXPECT_EQ(dyslexia.style.headingStyle.text.size, 24);  // round(0.8 × 30) on the stage
  EXPECT_FALSE(resolved(L::stage, P::vision, 1.25).style.bodyStyle.text.letterSpacing.has_value());
}

TEST(ReaderTypography, StylesCompareAndHashByValue) {
  const ReaderTypeStyle a = resolved(L::twoPages, P::readingComprehension, 1.5).style;
  // The copy is reset from the first style before the later changes, so each comparison turns on a
  // single differing field, including ones nested in the body and heading styles.
  ReaderTypeStyle b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  b.bodyStyle.features << "liga";
  EXPECT_NE(a, b);
  // Unequal values may in general share a hash. Checking that these differ shows that the changed
  // field takes part in the hash at all.
  EXPECT_NE(qHash(a), qHash(b));
  b = a;
  b.headingStyle.wghtAxis = 650;
  EXPECT_NE(a, b);
  b = a;
  b.paragraphGap = 1;
  EXPECT_NE(qHash(a), qHash(b));
}

TEST(ReaderTypography, ReadingFontsResolveToInstalledFamilies) {
  struct Case {
    const char* name;
    const char* family;
  };
  for (const Case& c : {Case{"Inter", "Inter"}, Case{"OpenDyslexic", "OpenDyslexic"}, Case{"Andika", "Andika"}}) {
    QFont f(QString::fromLatin1(c.name));
    // QFontInfo reports the family that was actually matched, not the one asked for, so a font
    // that is not installed shows up here as the name of its substitute.
    EXPECT_EQ(QFontInfo(f).family(), c.family) << c.name;
  }
}

TEST(ReaderTheme, IdsLabelsAndFallback) {
  EXPECT_EQ(readerThemeFromId(std::nullopt), ReaderTheme::dark);
  EXPECT_EQ(readerThemeFromId(QString("true_paper")), ReaderTheme::truePaper);
  EXPECT_EQ(readerThemeFromId(QString("True Paper")), ReaderTheme::dark);
  EXPECT_EQ(readerThemeFromId(QString("sepia ")), ReaderTheme::dark);
  // Takes each theme through its id and back, so a theme in the list whose id is not recognised
  // would come back as dark and fail.
  for (ReaderTheme t : kReaderThemes) EXPECT_EQ(readerThemeFromId(readerThemeId(t)), t);
  EXPECT_EQ(readerThemeLabel(ReaderTheme::truePaper), "True Paper");
  EXPECT_EQ(readerLayoutFromId(QString("two_pages")), L::twoPages);
  // Unknown layout ids give nullopt, whereas unknown themes give dark. The default layout depends
  // on the profile, so the caller has to choose it.
  EXPECT_EQ(readerLayoutFromId(QString("Stage")), std::nullopt);
  EXPECT_EQ(readerLayoutLabel(L::onePage), "One page");
}

TEST(ReaderTheme, PalettesMatchTheTable) {
  struct Row {
    ReaderTheme theme;
    // Colours are written as 0xAARRGGBB, the form rgba() returns. The rows are filled by position,
    // so a new field has to go into all of them at the same place.
    quint32 backdrop, paper, paperEdge, ink, inkUnread, inkMuted, highlight, panel, panelRaised, panelText,
        panelTextMuted, panelBorder, accent, onAccent;
    ReaderHighlight style;
    ChromeBrightness brightness;
    double showThrough;
  };
  // On the true-paper theme unread ink equals ink and the highlight is opaque, drawn in the pencil
  // style. The wash themes use a translucent highlight instead: 0x40 is 64 / 255, about 25
  // percent.
  for (const Row& r : {
           Row{ReaderTheme::dark, 0xFF141311, 0xFF181715, 0xFF2E2C28, 0xFFECE9E1, 0xFFA8A49A, 0xFF9A968C, 0x52C98A6A,
               0xFF1F1E1B, 0xFF252320, 0xFFECE9E1, 0xFF9A968C, 0xFF34322D, 0xFFC98A6A, 0xFF181715,
               ReaderHighlight::wash, ChromeBrightness::dark, 0.1},
           Row{ReaderTheme::light, 0xFFF0EEE6, 0xFFFAF9F5, 0xFFE6DFD8, 0xFF141413, 0xFF5E5D59, 0xFF6C6A64, 0x406F3825,
               0xFFF5F0E8, 0xFFFAF9F5, 0xFF141413, 0xFF6C6A64, 0xFFE6DFD8, 0xFF6F3825, 0xFFFAF9F5,
               ReaderHighlight::wash, ChromeBrightness::light, 0.12},
           Row{ReaderTheme::sepia, 0xFFF2E2C2, 0xFFFFF1D6, 0xFFE5D3AE, 0xFF2A241C, 0xFF665A48, 0xFF6B5E4B, 0x406F3825,
               0xFFF7E8CA, 0xFFFFF1D6, 0xFF2A241C, 0xFF6B5E4B, 0xFFE2CFA8, 0xFF6F3825, 0xFFFFF1D6,
               ReaderHighlight::wash, ChromeBrightness::light, 0.14},
           Row{ReaderTheme::truePaper, 0xFF34302B, 0xFFECE6D6, 0xFFC9C0A8, 0xFF2B2822, 0xFF2B2822, 0xFF5F5A4E,
               0xFF4B4A44, 0xFFF3EFE6, 0xFFFBF8F1, 0xFF2B2822, 0xFF5F5A4E, 0xFFDCD4C2, 0xFF6F3825, 0xFFFAF9F5,
               ReaderHighlight::pencil, ChromeBrightness::light, 0.13},
       }) {
    const ReaderPalette& p = ReaderPalette::of(r.theme);
    // Checks that the palette names its own theme, so an entry returned for the wrong theme is
    // caught even if its colours were to match.
    EXPECT_EQ(p.theme, r.theme);
    EXPECT_EQ(p.backdrop.rgba(), r.backdrop);
    EXPECT_EQ(p.paper.rgba(), r.paper);
    EXPECT_EQ(p.paperEdge.rgba(), r.paperEdge);
    EXPECT_EQ(p.ink.rgba(), r.ink);
    EXPECT_EQ(p.inkUnread.rgba(), r.inkUnread);
    EXPECT_EQ(p.inkMuted.rgba(), r.inkMuted);
    EXPECT_EQ(p.highlight.rgba(), r.highlight);
    EXPECT_EQ(p.panel.rgba(), r.panel);
    EXPECT_EQ(p.panelRaised.rgba(), r.panelRaised);
    EXPECT_EQ(p.panelText.rgba(), r.panelText);
    EXPECT_EQ(p.panelTextMuted.rgba(), r.panelTextMuted);
    EXPECT_EQ(p.panelBorder.rgba(), r.panelBorder);
    EXPECT_EQ(p.accent.rgba(), r.accent);
    EXPECT_EQ(p.onAccent.rgba(), r.onAccent);
    EXPECT_EQ(p.highlightStyle, r.style);
    EXPECT_EQ(p.brightness, r.brightness);
    EXPECT_DOUBLE_EQ(p.showThrough, r.showThrough);
  }
}

TEST(ReaderTheme, RelativeLuminance) {
  EXPECT_DOUBLE_EQ(relativeLuminance(QColor::fromRgba(0xFFFFFFFF)), 1.0);
  EXPECT_DOUBLE_EQ(relativeLuminance(QColor::fromRgba(0xFF000000)), 0.0);
  // The light and dark papers must fall on opposite sides of 0.2, so that a threshold there can
  // tell them apart.
  EXPECT_GT(relativeLuminance(ReaderPalette::of(ReaderTheme::light).paper), 0.2);
  EXPECT_LT(relativeLuminance(ReaderPalette::of(ReaderTheme::dark).paper), 0.2);
}

}  // namespace
}  // namespace vn::reader
