// The type scale, the kit's ramp, the companion's voice and the bundled typefaces.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QWidget>

#include <string>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_fonts.h"
#include "desktop/theme/vn_type.h"
#include "tests/support/test_env.h"

namespace vn::desktoptheme {
namespace {

using theme::VnTextStyle;

// One row per style. The getter and the colour are pointers to members, so the same table serves
// both palettes: a row names a slot, and the loop reads it from whichever palette is being tested.
struct StyleRow {
  const char* name;
  VnTextStyle (VnType::*getter)() const;
  const char* family;
  qreal size;
  int weight;
  qreal lineHeight;
  // Empty means the style must leave spacing unset. An empty optional does not equal 0, so a style
  // that sets zero spacing would fail.
  std::optional<qreal> letterSpacing;
  QColor VnPalette::*color;
};

TEST(VnTypeTest, EachOfTheSeventeenStylesHasItsFaceSizeWeightAndColour) {
  const StyleRow rows[] = {
      {"display", &VnType::display, "Tienne", 34, 400, 1.15, -1.1, &VnPalette::textPrimary},
      {"bookTitle", &VnType::bookTitle, "Tienne", 30, 400, 1.15, -0.5, &VnPalette::textPrimary},
      {"h1", &VnType::h1, "Tienne", 26, 400, 1.2, -0.4, &VnPalette::textPrimary},
      {"modalTitle", &VnType::modalTitle, "Tienne", 22, 400, 1.3, -0.2, &VnPalette::textPrimary},
      {"paneTitle", &VnType::paneTitle, "Tienne", 22, 400, 1.3, -0.2, &VnPalette::textPrimary},
      {"bodyLarge", &VnType::bodyLarge, "Inter", 16, 400, 1.55, {}, &VnPalette::textSecondary},
      {"bodyLargeStrong", &VnType::bodyLargeStrong, "Inter", 16, 500, 1.4, {}, &VnPalette::textPrimary},
      {"body", &VnType::body, "Inter", 14, 400, 1.55, {}, &VnPalette::textSecondary},
      {"bodyStrong", &VnType::bodyStrong, "Inter", 14, 500, 1.55, {}, &VnPalette::textPrimary},
      {"label", &VnType::label, "Inter", 14, 500, 1.3, {}, &VnPalette::textPrimary},
      {"button", &VnType::button, "Inter", 14, 500, 1.2, {}, &VnPalette::textPrimary},
      {"nav", &VnType::nav, "Inter", 14, 500, 1.2, {}, &VnPalette::textSecondary},
      {"helper", &VnType::helper, "Inter", 13, 400, 1.4, {}, &VnPalette::textMuted},
      {"caption", &VnType::caption, "Inter", 13, 500, 1.4, {}, &VnPalette::textMuted},
      {"captionStrong", &VnType::captionStrong, "Inter", 13, 500, 1.4, {}, &VnPalette::textSecondary},
      {"meta", &VnType::meta, "Inter", 12, 400, 1.4, {}, &VnPalette::textMuted},
      {"tabular", &VnType::tabular, "Inter", 12, 400, 1.4, {}, &VnPalette::textMuted},
  };
  for (const VnPalette* p : {&VnPalette::light(), &VnPalette::dark()}) {
    const VnType type(*p);
    for (const StyleRow& r : rows) {
      // Calls the getter through its member pointer; the parentheses are needed because the call
      // binds tighter than the .* operator.
      const VnTextStyle s = (type.*r.getter)();
      SCOPED_TRACE(r.name);
      // value(0) gives an empty string for an empty list, so a style without families fails the
      // check instead of reading past the end.
      EXPECT_EQ(s.families.value(0), QLatin1String(r.family));
      EXPECT_EQ(s.size, r.size);
      EXPECT_EQ(s.weight, r.weight);
      // A factor of the size, not pixels: body at 14 with 1.55 makes lines of 21.7 px.
      EXPECT_DOUBLE_EQ(*s.lineHeight, r.lineHeight);
      EXPECT_EQ(s.letterSpacing, r.letterSpacing);
      EXPECT_EQ(s.color, (*p).*r.color);
      // The name is turned into a std::string so that the text is compared; two char pointers
      // would compare addresses. tabular has the same row as meta and differs in this flag alone.
      EXPECT_EQ(s.tabularFigures, std::string(r.name) == "tabular");
      EXPECT_FALSE(s.italic);
    }
    EXPECT_EQ(type.paneTitle(), type.modalTitle());
  }
}

TEST(VnTypeTest, FamiliesKeepTheirFallbackOrder) {
  EXPECT_EQ(VnType::uiFamilies(),
            QStringList({"Inter", "Segoe UI Variable Text", "Segoe UI", "Segoe UI Symbol"}));
  EXPECT_EQ(VnType::headingFamilies().value(0), "Tienne");
  const QFont body = VnType(VnPalette::light()).body().font();
  EXPECT_EQ(body.families(), VnType::uiFamilies());
  EXPECT_EQ(body.pixelSize(), 14);
  const QFont title = VnType(VnPalette::light()).display().font();
  EXPECT_EQ(title.letterSpacingType(), QFont::AbsoluteSpacing);
  // -1.1 is -70.4 steps of 1/64, kept as -70 steps, or -1.09375. That is off by 0.00625, within
  // the one step allowed.
  EXPECT_NEAR(title.letterSpacing(), -1.1, 1.0 / 64) << "Qt keeps spacing in 1/64 px";
}

TEST(VnTypeTest, KitRampTakesTheUiFamilyAndPaletteColours) {
  const VnPalette& p = VnPalette::dark();
  const VnKitTypography k = VnType::fluent(p);
  struct {
    // Refers to the styles inside k, which must live as long as the rows do.
    const VnTextStyle& s;
    qreal size;
    int weight;
    qreal lineHeightPx;
    QColor color;
  } rows[] = {{k.display, 68, 600, 92, p.textPrimary},   {k.titleLarge, 40, 600, 52, p.textPrimary},
              {k.title, 28, 600, 36, p.textPrimary},     {k.subtitle, 20, 600, 28, p.textPrimary},
              {k.bodyLarge, 18, 400, 24, p.textSecondary}, {k.bodyStrong, 14, 600, 20, p.textPrimary},
              {k.body, 14, 400, 20, p.textSecondary},    {k.caption, 12, 300, 16, p.textTertiary}};
  for (const auto& r : rows) {
    EXPECT_EQ(r.s.families, VnType::uiFamilies());
    EXPECT_EQ(r.s.size, r.size);
    EXPECT_EQ(r.s.weight, r.weight);
    // The kit's ramp is specified in pixels, such as 92 for a size of 68, so the check goes
    // through the computed height and allows for rounding in the last digits.
    EXPECT_DOUBLE_EQ(r.s.lineHeightPixels(), r.lineHeightPx);
    EXPECT_EQ(r.s.color, r.color);
  }
}

TEST(VnTypeTest, CompanionVoiceIsNewsreaderItalicInTheContextPalette) {
  QWidget window;
  QWidget line(&window);
  installVnTheme(&window, buildVnTheme(VnPalette::dark()));
  // This overload finds the palette from the widget, so the dark theme on the window decides the
  // colour; the font test below passes a palette directly.
  const VnTextStyle s = companionVoice(&line);
  EXPECT_EQ(s.families.value(0), "Newsreader");
  // Newsreader takes the place of Inter at the head of the list, and the families after it stay in
  // the same order.
  EXPECT_EQ(s.families.mid(1), VnType::uiFamilies().mid(1));
  EXPECT_TRUE(s.italic);
  EXPECT_EQ(s.weight, 400);
  EXPECT_EQ(s.size, 16);
  EXPECT_DOUBLE_EQ(*s.lineHeight, 1.4);
  EXPECT_EQ(s.color, VnPalette::dark().textTertiary);
}

TEST(VnFontsTest, BundledAndPackagedTypefacesResolve) {
  EXPECT_EQ(loadBundledFonts(QString()), 0);
  const QString dir = vn::test::stageDir() + "/data/fonts";
  // Stops the test when the files are absent: Qt would quietly match some other family, and the
  // checks below would then fail for a misleading reason.
  ASSERT_GE(loadBundledFonts(dir), 2) << "Newsreader files staged by the build in " << dir.toStdString();
  EXPECT_TRUE(QFontDatabase::families().contains("Newsreader"));

  // QFontInfo tells which font was really matched, whereas QFont would only repeat the family that
  // was asked for.
  const QFontInfo companion(companionVoice(VnPalette::light()).font());
  EXPECT_EQ(companion.family(), "Newsreader");
  EXPECT_TRUE(companion.italic());
  // The face chosen draws plain letters itself (an extended-Latin subset of
  // the same family had none, and every letter fell back to another font).
  const QRawFont face = QRawFont::fromFont(companionVoice(VnPalette::light()).font());
  EXPECT_EQ(face.familyName(), "Newsreader");
  // Asks this one face, without Qt's fallback to other fonts, for each letter and for the space.
  for (const char c : std::string("Together since")) EXPECT_TRUE(face.supportsCharacter(QChar(c))) << c;
  const QFontInfo ui(VnType(VnPalette::light()).body().font());
  EXPECT_EQ(ui.family(), "Inter");
  const QFontInfo heading(VnType(VnPalette::light()).h1().font());
  // Tienne may not be installed where the test runs, so the serif Caladea is accepted as well; a
  // sans-serif match still fails.
  EXPECT_TRUE(heading.family() == "Tienne" || heading.family() == "Caladea") << heading.family().toStdString();
}

TEST(VnFontsTest, ReadingFontNamesFindTheirInstalledFamilies) {
  ASSERT_GE(loadBundledFonts(vn::test::stageDir() + "/data/fonts"), 9) << "reading fonts staged by the build";
  addFamilySubstitutes();
  addFamilySubstitutes();  // once is enough; a second call adds nothing
  // Qt keeps substitutes in one table for the whole process, so entries last into later tests. A
  // single entry shows that repeated calls do not pile up.
  EXPECT_EQ(QFont::substitutes("ComicNeue").size(), 1);
  struct Case {
    const char* name;
    const char* family;
  };
  // Names such as ComicNeue are written without the space of the installed family, so they match
  // only through a substitute. Lexend, OpenDyslexic and Andika read the same both ways.
  for (const Case& c : {Case{"Lexend", "Lexend"}, Case{"AtkinsonHyperlegible", "Atkinson Hyperlegible"},
                        Case{"LibreCaslonText", "Libre Caslon Text"}, Case{"ComicNeue", "Comic Neue"},
                        Case{"OpenDyslexic", "OpenDyslexic"}, Case{"Andika", "Andika"}}) {
    EXPECT_EQ(QFontInfo(QFont(QString::fromLatin1(c.name))).family(), c.family) << c.name;
  }
  QFont caslonItalic("LibreCaslonText");
  caslonItalic.setItalic(true);
  // The italic flag is read from the matched font, so a match that offers only an upright face
  // would fail.
  EXPECT_TRUE(QFontInfo(caslonItalic).italic());
}

TEST(VnFontsTest, AReadingFontWithAFallbackAfterItStillGetsItsOwnFamily) {
  // The reader lists Inter after the chosen family; Qt tries substitutes
  // only after every listed family, so the fallback used to win.
  ASSERT_GE(loadBundledFonts(vn::test::stageDir() + "/data/fonts"), 9);
  addFamilySubstitutes();
  for (const char* name : {"AtkinsonHyperlegible", "LibreCaslonText", "ComicNeue"}) {
    // Goes through VnTextStyle and not a plain QFont, because font() is where the chosen name has
    // to win: ComicNeue followed by Inter must give Comic Neue.
    theme::VnTextStyle style;
    style.families = {QString::fromLatin1(name), QStringLiteral("Inter")};
    const QString resolved = QFontInfo(style.font()).family();
    // Both sides are put in lower case, so only the name counts and not how the substitute table
    // or the font writes its capitals.
    EXPECT_EQ(resolved.toLower(), QFont::substitutes(QString::fromLatin1(name)).value(0).toLower()) << name;
    EXPECT_NE(resolved, "Inter") << name;
    // The check accepts the short name too, although the installed family is spelled differently.
    EXPECT_TRUE(familyAvailable(QString::fromLatin1(name))) << name;
  }
  // Kameron and Tienne come as web fonts under their own family names.
  for (const char* name : {"Kameron", "Tienne"}) {
    theme::VnTextStyle style;
    style.families = {QString::fromLatin1(name), QStringLiteral("Inter")};
    EXPECT_EQ(QFontInfo(style.font()).family(), QString::fromLatin1(name));
    EXPECT_TRUE(familyAvailable(QString::fromLatin1(name))) << name;
  }
  // Qt always matches some font for an unknown family, so availability has to be judged by name
  // and not by whether a font comes back.
  EXPECT_FALSE(familyAvailable(QStringLiteral("No Such Family Anywhere")));
}

}  // namespace
}  // namespace vn::desktoptheme
