// The companion's picture: which layers stack for a pose, the glyph rule, the
// paper colour at any alpha, blinking on the shared tick, the dark outline and
// missing art, drawn offscreen from the bundled SVG layers.
#include "desktop/features/companion/companion_avatar.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_theme.h"
#include "shared/core/assets/app_assets.h"
#include "shared/theme/display_settings.h"
#include "tests/support/wait_until.h"

namespace vn::desktopcompanion {
namespace {

using companion::CompanionSpec;
using companion::CompanionTint;

// Checks the companion's picture from its plain rules up to its pixels: first the list of SVG
// layers for a pose and the mapper that turns the placeholder colour into paper, then
// CompanionAvatar widgets in a window. PictureFixture gives that window a theme and display
// settings and holds a Ticks notifier. Avatars built with the notifier react when a test sets a
// tick, and the outcome is read back through eyesClosed, layers and the drawn images. The last
// test loads the art files by name.
CompanionSpec spec(const char* id, CompanionTint tint = CompanionTint::cream) {
  return {QString::fromLatin1(id), tint, QDateTime(QDate(2026, 9, 1), QTime(0, 0))};
}

// A tick notifier the test moves by hand.
class Ticks final : public services::Notifier<int> {
 public:
  Ticks() : Notifier(0) {}
  void set(int tick) { setState(tick); }
  // Notifies the listeners without changing the value, which lets the blink test tell a repeated
  // notice from a new tick.
  void again() { publishState(state()); }
};

TEST(CompanionLayers, FollowThePoseTheEffectsAndTheBlanket) {
  const QString p = "assets/companions/parts/fox_";
  struct Case {
    CompanionPose pose;
    CompanionFxSet fx;
    bool blanket;
    // Closes the eyes for a blink whatever the pose shows otherwise: rest with this flag gets the
    // same eyes_closed layer that asleep gets without it.
    bool eyesClosed;
    QStringList want;
  } cases[] = {
      {CompanionPose::pleased, {CompanionFx::star}, false, false,
       {p + "base.svg", p + "eyes_pleased.svg", p + "mouth_pleased.svg", p + "prop.svg", p + "fx_star.svg"}},
      {CompanionPose::asleep, {}, true, false,
       {p + "base.svg", p + "eyes_closed.svg", p + "mouth_rest.svg", p + "prop.svg", p + "blanket.svg"}},
      {CompanionPose::look, {}, false, false, {p + "base.svg", p + "eyes_look.svg", p + "mouth_rest.svg", p + "prop.svg"}},
      {CompanionPose::rest, {}, false, true, {p + "base.svg", p + "eyes_closed.svg", p + "mouth_rest.svg", p + "prop.svg"}},
      {CompanionPose::rest,
       {CompanionFx::strip, CompanionFx::z, CompanionFx::bookmark, CompanionFx::card},
       false,
       false,
       {p + "base.svg", p + "eyes_open.svg", p + "mouth_rest.svg", p + "prop.svg", p + "fx_z.svg",
        "assets/companions/fx/bookmark.svg", "assets/companions/fx/card.svg", "assets/companions/fx/strip.svg"}},
  };
  // The lists are compared in order: base, eyes, mouth, prop, then the blanket or the effects. In
  // the last case strip is written first but comes out last, so effects do not follow the order in
  // which they are given. The z comes from the companion's own parts, while bookmark, card and
  // strip are shared files.
  for (const Case& c : cases) {
    EXPECT_EQ(companionLayerAssets(spec("fox"), c.blanket, c.eyesClosed, c.fx, false, c.pose), c.want);
  }
  // The other arguments would each add or change a layer, so a single glyph layer shows that the
  // glyph flag overrides them all.
  EXPECT_EQ(companionLayerAssets(spec("fox"), true, true, {CompanionFx::star}, true, CompanionPose::pleased),
            QStringList{p + "glyph.svg"})
      << "the glyph stands alone";
}

TEST(CompanionPaperMapper, MakesThePlaceholderOpaquePaperAtAnyAlpha) {
  const CompanionPaperMapper light(false), dark(true);
  // All three alphas must give the same opaque paper, so the placeholder is known by its red,
  // green and blue alone.
  for (const int alpha : {0, 128, 255}) {
    EXPECT_EQ(light(QColor(0xFE, 0x00, 0xFE, alpha)).rgba(), CompanionPaperMapper::kLightPaper) << alpha;
    EXPECT_EQ(dark(QColor(0xFE, 0x00, 0xFE, alpha)).rgba(), CompanionPaperMapper::kDarkPaper) << alpha;
  }
  // The match is exact: one step more green is already a different colour and passes through.
  // Colours that pass through keep their alpha too, as the 40 in the next check shows.
  EXPECT_EQ(light(QColor(0xFE, 0x01, 0xFE)), QColor(0xFE, 0x01, 0xFE));
  EXPECT_EQ(dark(QColor(0x33, 0x66, 0x99, 40)), QColor(0x33, 0x66, 0x99, 40));
  EXPECT_EQ(CompanionPaperMapper(true), dark);
  EXPECT_FALSE(CompanionPaperMapper(true) == light);
}

// The loader catches the placeholder however the picture writes it: eight-digit
// hex, rgba() and plain hex all end as the opaque paper; other colours stay.
TEST(CompanionPaperMapper, ReachesEveryColourFormOfALoadedPicture) {
  auto picture = assets::AppAssets::loadSvg("assets/test/paper_alpha.svg", CompanionPaperMapper(false));
  ASSERT_NE(picture, nullptr);
  QImage image(40, 10, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  picture->render(&p, QRectF(0, 0, 40, 10));
  p.end();
  // The samples lie in the middle of columns ten pixels wide, away from edges where neighbouring
  // colours could blend.
  for (const int x : {5, 15, 25}) EXPECT_EQ(image.pixel(x, 5), CompanionPaperMapper::kLightPaper) << x;
  EXPECT_EQ(image.pixel(35, 5), QColor(0x33, 0x66, 0x99).rgba());
}

struct PictureFixture : ::testing::Test {
  QWidget window;
  Ticks ticks;
  void SetUp() override {
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    motion(false);
    window.resize(300, 300);
  }
  void motion(bool reduced) { theme::provideDisplaySettings(&window, {reduced, false}); }
  CompanionAvatar* avatar(const CompanionSpec& s, qreal size, CompanionAvatarOptions options = {}) {
    auto* a = new CompanionAvatar(s, size, options, &window);
    window.show();
    // A child added to a window that is already visible stays hidden until it is shown itself,
    // which matters in tests that make several avatars.
    a->show();
    return a;
  }
  CompanionAvatarOptions blinking(CompanionPose pose) {
    CompanionAvatarOptions o;
    o.pose = pose;
    o.blinkTicks = &ticks;
    return o;
  }
};

// With the option unset, size decides: 39 gives the glyph and 40 the full figure. A set option
// wins both ways, so 120 can still be a glyph and 24 can keep its four layers: base, eyes, mouth
// and prop.
TEST_F(PictureFixture, BelowFortyOnlyTheGlyphUnlessToldOtherwise) {
  EXPECT_TRUE(avatar(spec("cat"), 39)->glyphOnly());
  EXPECT_FALSE(avatar(spec("cat"), 40)->glyphOnly());
  CompanionAvatarOptions glyph;
  glyph.glyph = true;
  EXPECT_TRUE(avatar(spec("cat"), 120, glyph)->glyphOnly());
  glyph.glyph = false;
  CompanionAvatar* small = avatar(spec("cat"), 24, glyph);
  EXPECT_FALSE(small->glyphOnly());
  EXPECT_EQ(small->layers().size(), 4);
}

TEST_F(PictureFixture, BlinksOnEveryNinthTickForAShortMomentOnlyAtRestOrLooking) {
  CompanionAvatar* resting = avatar(spec("cat"), 96, blinking(CompanionPose::rest));
  CompanionAvatar* looking = avatar(spec("cat"), 96, blinking(CompanionPose::look));
  CompanionAvatar* pleased = avatar(spec("cat"), 96, blinking(CompanionPose::pleased));
  CompanionAvatar* asleep = avatar(spec("cat"), 96, blinking(CompanionPose::asleep));
  // Blinks fall on multiples of nine: ticks 1 to 8 leave the eyes open, 9 closes them, and so does
  // 18 at the end.
  for (int t = 1; t <= 8; ++t) {
    ticks.set(t);
    EXPECT_FALSE(resting->eyesClosed()) << t;
  }
  ticks.set(9);
  EXPECT_TRUE(resting->eyesClosed());
  EXPECT_TRUE(looking->eyesClosed());
  EXPECT_FALSE(pleased->eyesClosed());
  EXPECT_FALSE(asleep->eyesClosed());
  EXPECT_TRUE(resting->layers().contains("assets/companions/parts/cat_eyes_closed.svg"));
  // No tick is set during this wait, so the eyes open again by elapsed time and not on the next
  // tick.
  ASSERT_TRUE(test::waitUntil([&] { return !resting->eyesClosed(); }, std::chrono::seconds(2)));
  EXPECT_FALSE(looking->eyesClosed()) << "both open again after the blink";
  // The same tick notified twice is one tick: no second blink.
  ticks.again();
  // The value is still 9, a multiple of nine, so the eyes would close again here if each notice
  // counted as a tick.
  EXPECT_FALSE(resting->eyesClosed());
  ticks.set(18);
  EXPECT_TRUE(resting->eyesClosed());
}

TEST_F(PictureFixture, ReducedMotionKeepsTheEyesOpen) {
  motion(true);
  CompanionAvatar* resting = avatar(spec("cat"), 96, blinking(CompanionPose::rest));
  // The same tick closes a resting avatar's eyes in the test above, so the reduced motion setting
  // alone makes the difference.
  ticks.set(9);
  EXPECT_FALSE(resting->eyesClosed());
}

// Counts pixels of the figure image that are (near) the given colour.
int pixelsNear(const QImage& image, QRgb color, int tolerance = 6) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      // Only fully opaque pixels count, which leaves out soft edges blended with the clear
      // background. The tolerance applies to each channel by itself: with 6, a red of 100 matches
      // from 94 to 106.
      if (c.alpha() == 255 && std::abs(c.red() - qRed(color)) <= tolerance &&
          std::abs(c.green() - qGreen(color)) <= tolerance && std::abs(c.blue() - qBlue(color)) <= tolerance) {
        ++n;
      }
    }
  }
  return n;
}

// The widget drawn alone on a clear image, without the window behind it.
QImage drawn(QWidget* w) {
  QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // The flags leave out the window background, which render draws by default. Pixels the avatar
  // does not paint thus keep the clear fill and can be tested for alpha 0.
  w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST_F(PictureFixture, DrawsTheArtOnItsDiscWithThePaperAndInTheDarkAnOutline) {
  CompanionAvatar* light = avatar(spec("otter", CompanionTint::clay), 120);
  const QImage shot = drawn(light);
  // Column 60 is the middle of the 120 pixel width and row 2 lies just inside the disc's upper
  // edge, clear of the figure.
  EXPECT_EQ(shot.pixel(60, 2), companion::companionTintLight(CompanionTint::clay)) << "the disc at the top";
  EXPECT_EQ(shot.pixel(1, 1) >> 24, 0u) << "outside the circle stays clear";
  const QImage figure = light->figure();
  EXPECT_GT(pixelsNear(figure, CompanionPaperMapper::kLightPaper), 50) << "the book's pages are paper";
  // This is the mapper's placeholder as an opaque ARGB value. The narrower tolerance keeps similar
  // colours in the art from being counted.
  EXPECT_EQ(pixelsNear(figure, 0xFFFE00FE, 2), 0) << "no placeholder left";
  EXPECT_EQ(pixelsNear(figure, CompanionAvatar::kOutline, 2), 0);

  CompanionAvatarOptions dark;
  dark.dark = true;
  CompanionAvatar* night = avatar(spec("otter", CompanionTint::clay), 120, dark);
  EXPECT_EQ(drawn(night).pixel(60, 2), companion::companionTintDarkDisc(CompanionTint::clay));
  const QImage outlined = night->figure();
  EXPECT_GT(pixelsNear(outlined, CompanionAvatar::kOutline, 2), 20) << "the outline rims the figure";
  EXPECT_GT(pixelsNear(outlined, CompanionPaperMapper::kDarkPaper), 50);
}

TEST_F(PictureFixture, MissingArtDrawsNothingButTheDisc) {
  // No art exists for this id, and the avatar must cope: the figure stays fully clear, and the
  // middle pixel, which art would normally cover, shows the disc in spec's default cream.
  CompanionAvatar* unknown = avatar(spec("unicorn"), 96);
  const QImage figure = unknown->figure();
  int painted = 0;
  for (int y = 0; y < figure.height(); ++y) {
    for (int x = 0; x < figure.width(); ++x) painted += qAlpha(figure.pixel(x, y)) != 0;
  }
  EXPECT_EQ(painted, 0);
  EXPECT_EQ(drawn(unknown).pixel(48, 48), companion::companionTintLight(CompanionTint::cream));
}

TEST_F(PictureFixture, EveryCompanionHasEveryLayer) {
  // A missing layer simply draws nothing, as the test above shows, so a lost file could go
  // unnoticed without this check of each companion and part.
  for (const char* id : companion::kCompanionIds) {
    for (const char* part : {"base", "eyes_open", "eyes_look", "eyes_pleased", "eyes_closed", "mouth_rest",
                             "mouth_pleased", "prop", "blanket", "fx_star", "fx_z", "glyph"}) {
      EXPECT_NE(assets::AppAssets::loadSvg(companion::companionPartAsset(id, part)), nullptr) << id << " " << part;
    }
  }
  for (const char* shared : {"assets/companions/fx/bookmark.svg", "assets/companions/fx/card.svg",
                             "assets/companions/fx/strip.svg", "assets/companions/nook_light.svg",
                             "assets/companions/nook_dark.svg"}) {
    EXPECT_NE(assets::AppAssets::loadSvg(shared), nullptr) << shared;
  }
}

}  // namespace
}  // namespace vn::desktopcompanion
