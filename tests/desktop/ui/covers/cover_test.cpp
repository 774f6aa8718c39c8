// Generated cover planning, geometry and layers, and the choice of cover content.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/covers/book_cover.h"
#include "desktop/ui/covers/cover_label.h"
#include "desktop/ui/covers/default_cover.h"
#include "shared/core/services/registry.h"
#include "shared/theme/display_settings.h"
#include "tests/support/loopback_http_server.h"

namespace vn::covers {
namespace {

// The pairs 63.9/64 and 119/120 pin both lower edges as inclusive; card gives way to hero
// somewhere above 120 and by 200. A negative or NaN width has to land in the smallest class,
// because NaN fails every comparison and could otherwise drop through to the largest one.
TEST(CoverLabelTest, SizeClassesByWidth) {
  const std::pair<double, CoverLabelSize> rows[] = {
      {50, CoverLabelSize::tiny},  {63.9, CoverLabelSize::tiny}, {64, CoverLabelSize::small}, {119, CoverLabelSize::small},
      {120, CoverLabelSize::card}, {200, CoverLabelSize::hero},  {500, CoverLabelSize::hero}, {-3, CoverLabelSize::tiny},
      {std::nan(""), CoverLabelSize::tiny}};
  for (const auto& [w, size] : rows) EXPECT_EQ(coverLabelSizeForWidth(w), size) << w;
  EXPECT_EQ(coverLabelSpec(CoverLabelSize::small).authorLines, 0);
  EXPECT_EQ(coverLabelSpec(CoverLabelSize::hero).authorLines, 2);
}

// The second argument of coverLineHeight is the height an ordinary script uses. It comes back
// untouched for Latin and Hebrew, while Arabic, Thai and Devanagari get 1.45 whatever was passed
// in, so exact comparison of doubles is sound here.
TEST(CoverLabelTest, DirectionAndLineHeightByScript) {
  EXPECT_EQ(coverTextDirection("Moby Dick"), Qt::LeftToRight);
  EXPECT_EQ(coverTextDirection(QStringLiteral("ألف ليلة وليلة")), Qt::RightToLeft);
  EXPECT_EQ(coverTextDirection(QStringLiteral("ספר")), Qt::RightToLeft);
  EXPECT_EQ(coverLineHeight(QStringLiteral("ألف ليلة"), 1.08), 1.45);
  EXPECT_EQ(coverLineHeight(QStringLiteral("ספר"), 1.08), 1.08) << "Hebrew is not a tall script";
  EXPECT_EQ(coverLineHeight(QStringLiteral("ภาษาไทย"), 1.08), 1.45);
  EXPECT_EQ(coverLineHeight(QStringLiteral("हिन्दी"), 1.1), 1.45);
  EXPECT_EQ(coverLineHeight("Plain", 1.1), 1.1);
}

TEST(CoverLabelTest, PlansTitleAndAuthorByClass) {
  // Plans are kept in a cache shared by the whole process, so each test that depends on fresh
  // planning or on the cache count empties it first.
  clearCoverPlanCache();
  // Three separate reasons give the empty plan: the tiny class, a title of nothing but blanks, and
  // a label area with no width. Callers can compare with a default CoverLabelPlan to learn that
  // there is nothing to draw.
  EXPECT_EQ(planCoverLabel({100, 100}, "Author", CoverLabelSize::tiny, "Title", 50), CoverLabelPlan{});
  EXPECT_EQ(planCoverLabel({100, 100}, "Author", CoverLabelSize::card, "   ", 120), CoverLabelPlan{});
  EXPECT_EQ(planCoverLabel({0, 100}, "Author", CoverLabelSize::card, "Title", 120), CoverLabelPlan{});

  const CoverLabelPlan small = planCoverLabel({56, 40}, "Jane Austen", CoverLabelSize::small, "Emma", 64);
  EXPECT_EQ(small.titleLines, 3);
  EXPECT_FALSE(small.author.has_value()) << "small covers show the title only";
  EXPECT_GE(small.titleSize, 8);

  const CoverLabelPlan hero = planCoverLabel({184, 120}, "Jane Austen", CoverLabelSize::hero, "Emma", 200);
  EXPECT_EQ(hero.titleLines, 4);
  ASSERT_TRUE(hero.author.has_value());
  EXPECT_EQ(*hero.author, "Jane Austen");
  EXPECT_EQ(hero.authorLines, 2);
  // The author is set at 0.62 of the title size, but not below 10 and not above the title itself.
  // A title at 20 gives 12.4; one at 12 gives 7.44, raised to 10; one at 9 would be raised to 10
  // and then held to 9.
  EXPECT_DOUBLE_EQ(hero.authorSize, std::min(hero.titleSize, std::max(10.0, 0.62 * hero.titleSize)));
  EXPECT_LE(hero.titleSize, 20) << "at most 0.1 × cover width";

  const CoverLabelPlan noAuthor = planCoverLabel({184, 120}, "", CoverLabelSize::hero, "Emma", 200);
  EXPECT_FALSE(noAuthor.author.has_value());

  const CoverLabelPlan arabic = planCoverLabel({184, 120}, "", CoverLabelSize::hero, QStringLiteral("ألف ليلة وليلة"), 200);
  EXPECT_EQ(arabic.titleLineHeight, 1.45);
}

TEST(CoverLabelTest, LongTitlesEndAfterAWholeWordAndLongWordsDoNotWrap) {
  const auto style = coverTitleStyle(10, 1.08);
  const QString title = "The Adventures of Sherlock Holmes: A Scandal in Bohemia, The Red-Headed League and Others";
  // Two lines of 90 px at size 10 are too little for this title, so the result has to end in an
  // ellipsis.
  const QString cut = ellipsizeAtWord(title, style, 2, Qt::LeftToRight, 90);
  ASSERT_TRUE(cut.endsWith(QChar(0x2026)));
  // The ellipsis is the last code unit, so size() - 2 is the last character kept from the title.
  const QChar before = cut.at(cut.size() - 2);
  EXPECT_TRUE(before.isLetterOrNumber()) << cut.toStdString();
  // With the ellipsis chopped off, what remains must be a prefix of the title: cutting only
  // removes text from the end and rewrites nothing before it.
  EXPECT_TRUE(title.startsWith(cut.chopped(1)));
  EXPECT_EQ(ellipsizeAtWord("Short", style, 2, Qt::LeftToRight, 90), "Short");
  // Trailing separators go before the ellipsis: the cut never ends on "," ":" "/" "(" "[" or a dash.
  for (const char* t : {"Alpha, Beta, Gamma, Delta, Epsilon, Zeta, Eta", "Alpha: Beta / Gamma (Delta) [Eps] — Zeta – Eta"}) {
    for (double width : {40.0, 55.0, 70.0}) {
      const QString c = ellipsizeAtWord(t, style, 1, Qt::LeftToRight, width);
      // At a width where the whole text fits there is no ellipsis and no cut end to examine.
      if (!c.endsWith(QChar(0x2026))) continue;
      const QChar last = c.at(c.size() - 2);
      EXPECT_FALSE(QStringLiteral(",;:/([-–— ").contains(last)) << c.toStdString();
    }
  }

  // The word cannot fit 40 px even at the smallest size, so the plan turns wrapping off and keeps
  // one line instead of breaking inside the word. The tolerance on the last check lets the title
  // size be exactly 7.5 in spite of rounding.
  const CoverLabelPlan word = planCoverLabel({40, 60}, "", CoverLabelSize::card,
                                             "Antidisestablishmentarianismically", 120);
  EXPECT_FALSE(word.wrap) << "one word wider than the label at the smallest size";
  EXPECT_EQ(word.titleLines, 1);
  EXPECT_LE(word.titleSize, 10);
  EXPECT_GT(word.titleSize, 7.5 - 1e-9);
}

TEST(CoverLabelTest, PlansAreCachedByRoundedSizes) {
  clearCoverPlanCache();
  const auto& tpl = CoverTemplateCatalog::all()[0];
  for (double side : {121.0, 123.0}) {
    // The label area is derived from the geometry, as for a real cover, so the label's own width
    // and height must also round to the same cache key for both sides, not just the cover width.
    const auto g = DefaultCoverGeometry::of({side, side}, tpl.safeZone.top, tpl.safeZone.bottom);
    planCoverLabel(g.labelArea().size(), "Author", coverLabelSizeForWidth(side), "Shared plan", side);
  }
  EXPECT_EQ(coverPlanCacheSize(), 1) << "121 and 123 round down to the same multiples of 4";
  // These 600 distinct titles join the one plan already held, 601 in all, yet the count stops at
  // 512. The cap keeps a large library from growing the cache without limit.
  for (int i = 0; i < 600; ++i)
    planCoverLabel({100, 60}, "", CoverLabelSize::card, QStringLiteral("Title %1").arg(i), 120);
  EXPECT_EQ(coverPlanCacheSize(), 512);
}

TEST(CoverGeometryTest, PaintingCoversTheCoverAndLabelSitsInTheSafeZone) {
  // A painting is 720 by 1000, so at 200 px wide it is 200 × 1000 / 720 = 277.78 high, and
  // centring puts its top at (200 - 277.78) / 2 = -38.89. The safe zone is given in fractions of
  // the painting, not of the cover: it starts at -38.89 + 0.58 × 277.78 = 122.22 and would end at
  // 227.78, below the cover, hence the clamp to 200.
  const auto g = DefaultCoverGeometry::of({200, 200}, 0.58, 0.96);
  EXPECT_DOUBLE_EQ(g.art.width(), 200);
  EXPECT_NEAR(g.art.height(), 277.78, 0.01);
  EXPECT_NEAR(g.art.top(), -38.89, 0.01);
  EXPECT_NEAR(g.safeTop, -38.89 + 0.58 * 277.78, 0.02);
  EXPECT_DOUBLE_EQ(g.safeBottom, 200) << "clamped to the cover";
  // The label is inset from the safe zone by 16 px at each side and 10 px at top and bottom, which
  // gives 16 to 184 across and about 132.22 to 190 down.
  const QRectF label = g.labelArea();
  EXPECT_DOUBLE_EQ(label.left(), 16);
  EXPECT_DOUBLE_EQ(label.right(), 184);
  EXPECT_NEAR(label.top(), g.safeTop + 10, 1e-9);
  EXPECT_DOUBLE_EQ(label.bottom(), 190);
  const auto stops = coverScrimStops(g, CoverTextTone::light);
  // The count is asserted, not just expected, because the next checks index into the vector.
  ASSERT_EQ(stops.size(), 6u);
  EXPECT_EQ(stops[3].alpha, 0.44);
  EXPECT_EQ(coverScrimStops(g, CoverTextTone::dark)[3].alpha, 0.38);
  EXPECT_DOUBLE_EQ(stops[4].stop, 1.0);
  // The arguments are the source size, then the box. The larger of the two ratios wins so that the
  // box is covered: max(200 / 1000, 200 / 500) = 0.4 turns 1000 × 500 into 400 × 200. A source
  // smaller than the box keeps its size and is not decoded larger.
  EXPECT_EQ(CoverFitImage::targetSize(1000, 500, 200, 200), QSize(400, 200));
  EXPECT_EQ(CoverFitImage::targetSize(100, 100, 200, 200), QSize(100, 100));
  EXPECT_EQ(coverInk(CoverTextTone::dark).rgba(), 0xFF211B18u);
  EXPECT_EQ(coverInk(CoverTextTone::light).rgba(), 0xFFFFFFFFu);
  // The shadow comes out black at alpha 0x59 although white is passed in, and its blur is 3.6 for
  // a title of 20, which is 0.18 of the size. Without a colour there is no shadow at all.
  EXPECT_EQ(coverTitleShadow(20, QColor(Qt::white))->color.rgba(), 0x59000000u);
  EXPECT_DOUBLE_EQ(coverTitleShadow(20, QColor(Qt::white))->blurRadius, 3.6);
  EXPECT_FALSE(coverTitleShadow(20, std::nullopt).has_value());
}

// Titles whose code units sum to a chosen value: "\x05" sums to 5.
QString titleSummingTo(int sum) { return QString(QChar(char16_t(sum))); }

TEST(CoverTemplateCatalogTest, LookupAndFallback) {
  const auto& all = CoverTemplateCatalog::all();
  ASSERT_EQ(all.size(), 12u);
  // Other tests here pick templates by position, as in all()[1], which is only meaningful while
  // each id equals its index.
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(int(all[i].id), int(i)) << "declaration order";
  EXPECT_EQ(CoverTemplateCatalog::fromStorage(QString("quiet_hill"))->id, CoverTemplateId::quietHill);
  EXPECT_EQ(CoverTemplateCatalog::fromStorage(QString("aurora_mesh"))->id, CoverTemplateId::auroraMesh);
  // Lookup is by the exact storage id: a change of case, the camel-case spelling, a leading blank,
  // an empty string and no value at all each find nothing.
  for (const std::optional<QString>& none :
       {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("   "),
        std::optional<QString>("Quiet_Hill"), std::optional<QString>("auroraMesh"),
        std::optional<QString>(" aurora_mesh")})
    EXPECT_FALSE(CoverTemplateCatalog::fromStorage(none).has_value()) << none.value_or("<none>").toStdString();
  // "ab" sums to 97 + 98 = 195; 195 mod 4 = 3.
  EXPECT_EQ(CoverTemplateCatalog::fallbackFor("  ab ").id, CoverTemplateId::glassGarden);
  // The sum of the title's code units modulo 4 picks the template: 0 for the empty title, 5 mod 4
  // = 1 for deepCurrent, 7 mod 4 = 3 for glassGarden. The same title therefore gets the same
  // painting each time.
  EXPECT_EQ(CoverTemplateCatalog::fallbackFor("").id, CoverTemplateId::auroraMesh);
  EXPECT_EQ(CoverTemplateCatalog::fallbackFor(titleSummingTo(5)).id, CoverTemplateId::deepCurrent);
  EXPECT_EQ(CoverTemplateCatalog::fallbackFor(titleSummingTo(7)).id, CoverTemplateId::glassGarden);
  // The catalogue also holds .webp paintings under pro/, such as all[7] below. Whatever the sum, a
  // fallback has to come from the .jpg ones.
  for (int sum = 1; sum < 400; ++sum)
    EXPECT_TRUE(CoverTemplateCatalog::fallbackFor(titleSummingTo(sum)).asset.endsWith(".jpg")) << sum;

  const CoverTemplate& ember = all[2];
  EXPECT_EQ(ember.storageId, "ember_grid");
  EXPECT_EQ(ember.asset, "assets/images/cover_templates/ember_grid.jpg");
  EXPECT_EQ(ember.name, "Ember Grid");
  EXPECT_EQ(ember.description, "Warm amber edges around a dark reading zone.");
  EXPECT_EQ(ember.safeZone, (CoverSafeZone{0.12, 0.46}));
  EXPECT_EQ(ember.tone, CoverTextTone::light);
  const CoverTemplate& lake = all[7];
  EXPECT_EQ(lake.asset, "assets/images/cover_templates/pro/wildflower_lake.webp");
  EXPECT_EQ(lake.safeZone, (CoverSafeZone{0.1, 0.48}));
  EXPECT_EQ(all[11].tone, CoverTextTone::dark);
  EXPECT_EQ(all[4].name, "Signal Bloom");
}

// The window is the parent of the covers made here and deletes those still alive when the test
// ends. The temporary directory removes the pictures written into it.
struct CoverFixture : ::testing::Test {
  QWidget window;
  QTemporaryDir dir;
  void SetUp() override {
    desktoptheme::installVnTheme(&window, desktoptheme::buildVnTheme(desktoptheme::VnPalette::light()));
    // The settings must be in place before a cover is built. The remote tests rely on them for
    // reduced motion, which is why a loaded picture is expected at full opacity at once.
    theme::provideDisplaySettings(&window, {true, false});
    window.resize(600, 600);
  }
  // One flat colour fills the picture, so a single pixel from the middle of a grabbed cover tells
  // which source was painted. Qt picks the format from the suffix of the name, and PNG keeps the
  // colour exact.
  QString writeImage(const QString& name, QColor color, QSize size = {40, 40}) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(color);
    const QString path = dir.filePath(name);
    img.save(path);
    return path;
  }
  // A child created under a window that is already visible stays hidden until it is shown itself,
  // so c->show() is needed from the second cover of a test onwards. The window owns the returned
  // pointer.
  BookCover* cover(BookCoverSpec spec) {
    auto* c = new BookCover(std::move(spec), &window);
    window.show();
    c->show();
    return c;
  }
};

// Whatever a title holds, a cover measures a bounded part of it: planning and
// laying out the label cost a few milliseconds, as for an ordinary title.
TEST_F(CoverFixture, AnyTitleCostsACoverOnlyAFewMilliseconds) {
  const QString words = QString("word ").repeated(100'000);
  // Each long title is hard in its own way: many places to break, no place to break, marks that
  // add length but no width so a limit on width alone is not reached, and direction changes that
  // burden the text layout.
  const struct {
    const char* name;
    QString title;
  } titles[] = {
      {"ordinary", QStringLiteral("The Adventures of Sherlock Holmes")},
      {"500,000 characters of words", words},
      {"one unbroken run", QString(500'000, u'x')},
      {"marks that take no width", QStringLiteral("a") + QString(500'000, QChar(0x0301))},
      {"direction overrides", QStringLiteral("\u202E").repeated(250'000) + words.left(250'000)},
  };
  // Sizes and classes are paired by index. The cover width passed below is the label width plus
  // 16, so 184 stands for a cover of 200.
  const QSizeF sizes[] = {{56, 40}, {100, 60}, {184, 120}};
  const CoverLabelSize classes[] = {CoverLabelSize::small, CoverLabelSize::card, CoverLabelSize::hero};
  for (const auto& t : titles) {
    // Without this a plan left by an earlier run could answer from the cache and the time would
    // measure nothing.
    clearCoverPlanCache();
    QElapsedTimer watch;
    watch.start();
    for (int i = 0; i < 3; ++i) {
      const CoverLabelPlan plan = planCoverLabel(sizes[i], t.title, classes[i], t.title, sizes[i].width() + 16);
      // The extra unit is room for the ellipsis put after a text that was cut at the limit.
      EXPECT_LE(plan.title.size(), kCoverTextMaxUnits + 1) << t.name;
    }
    // The long text is used for title and author alike, so both lines of the label have to bound
    // it.
    auto* cover = new DefaultCover(CoverTemplateCatalog::all()[0], t.title, t.title, &window);
    cover->resize(200, 300);
    // Grabbing a widget lays it out and paints it on the spot, even while it is hidden, so the
    // drawing cost falls inside the measured time.
    cover->grab();
    delete cover;
    // Generous for a loaded machine and an unoptimised build; the unbounded
    // planner took from seconds to many minutes for the long ones.
    EXPECT_LT(watch.elapsed(), 1'500) << t.name;
  }
  EXPECT_EQ(boundedCoverText("Short"), "Short");
  const QString clef = QString::fromUcs4(U"\U0001D11E");
  // The clef takes two UTF-16 units, so the limit of kCoverTextMaxUnits falls between its halves.
  // The cut has to step back over the whole clef, leaving one unit less than the limit before the
  // ellipsis.
  const QString cut = boundedCoverText(QString(kCoverTextMaxUnits - 1, u'a') + clef + QStringLiteral("b"));
  EXPECT_EQ(cut, QString(kCoverTextMaxUnits - 1, u'a') + QChar(0x2026)) << "a surrogate pair is never split";
}

TEST_F(CoverFixture, ContentChoiceAndLayers) {
  const QString png = writeImage("cover.png", Qt::red);
  // The fields used here are title, author, template id, picture file, remote address and side
  // length. With no template chosen, a picture file that exists is what the cover shows.
  auto* file = cover({"Emma", "Jane Austen", {}, png, {}, 120, 8});
  EXPECT_EQ(file->content(), BookCover::Content::file);
  EXPECT_EQ(file->size(), QSize(120, 120));
  EXPECT_NE(file->findChild<QWidget*>("cover-spine"), nullptr);
  EXPECT_EQ(file->findChild<QWidget*>("cover-spine")->width(), 4);
  const QImage shot = file->grab().toImage();
  // The middle of the cover lies well away from the 4 px spine at the edge, so the picture's
  // colour is read unshaded.
  EXPECT_EQ(shot.pixelColor(60, 60).rgb(), QColor(Qt::red).rgb());

  auto* chosen = cover({"Emma", "Jane Austen", QString("deep_current"), png, {}, 120, 8});
  EXPECT_EQ(chosen->content(), BookCover::Content::generated) << "a chosen template wins over the picture";

  const QString gone = writeImage("gone.png", Qt::blue);
  // The file was written and then removed, so the path looks right but leads nowhere. The choice
  // must test for the file itself before passing on to the remote address.
  QFile::remove(gone);
  // Names under .invalid do not resolve, so this checks which source was chosen and not whether it
  // loaded.
  auto* toUrl = cover({"Emma", "", {}, gone, QString("https://covers.invalid/emma.jpg"), 120, 8});
  EXPECT_EQ(toUrl->content(), BookCover::Content::remote);
  // An ftp address is not taken as a remote source, which leaves only the generated cover.
  auto* generated = cover({"Emma", "", {}, gone, QString("ftp://x/y.jpg"), 120, 8});
  EXPECT_EQ(generated->content(), BookCover::Content::generated);

  auto* card = cover({"Emma", "Jane Austen", QString("aurora_mesh"), {}, {}, 200, 12});
  // Gives the event loop a turn, so that posted events are delivered before the layers are looked
  // up.
  QTest::qWait(1);
  for (const char* key : {"cover-template-art", "cover-label", "cover-label-title", "cover-label-author"})
    EXPECT_NE(card->findChild<QWidget*>(key), nullptr) << key;
  // The label widget still exists on a tiny cover and is merely hidden; the lookup is
  // dereferenced, so leaving the widget out would crash this line.
  auto* tiny = cover({"Emma", "Jane Austen", QString("aurora_mesh"), {}, {}, 50, 8});
  EXPECT_FALSE(tiny->findChild<QWidget*>("cover-label")->isVisible()) << "50 px covers carry no label";
}

TEST_F(CoverFixture, MissingPaintingShowsThePlainBox) {
  // A copy is altered, since the catalogue is shared. Title and author are empty in both covers
  // below, so no label can lie over the pixel that is read.
  CoverTemplate broken = CoverTemplateCatalog::all()[1];
  broken.asset = "assets/images/cover_templates/not_there.jpg";
  auto* cover = new DefaultCover(broken, "", "", &window);
  cover->resize(100, 100);
  window.show();
  cover->show();
  EXPECT_FALSE(cover->artLoaded());
  EXPECT_EQ(cover->grab().toImage().pixelColor(50, 50).rgba(), DefaultCover::kMissingArt);
  // With no bound on either side the cover falls back to 200 square; with one bounded side that
  // side sets the square, here 150.
  EXPECT_EQ(DefaultCover::sizeFor(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()),
            QSizeF(200, 200));
  EXPECT_EQ(DefaultCover::sizeFor(150, std::numeric_limits<double>::infinity()), QSizeF(150, 150));

  // The same template with its real asset is the counterpart: it shows that the plain box comes
  // from the missing painting and not from the template.
  auto* real = new DefaultCover(CoverTemplateCatalog::all()[1], "", "", &window);
  real->resize(100, 100);
  real->show();
  EXPECT_TRUE(real->artLoaded());
  EXPECT_NE(real->grab().toImage().pixelColor(50, 50).rgba(), DefaultCover::kMissingArt);
}

// A remote source served from a file, or failing: stands in for the network through the provider override.
struct FileSource final : CoverImageSource {
  QString path;
  bool fail = false;
  // Decoded pictures are found again by this key, so two sources with the same path share one
  // decode. The suffix keeps a failing source from being answered with the picture an earlier one
  // loaded.
  QString key() const override { return path + (fail ? "#fail" : ""); }
  // The callback runs before fetch returns, which lets the tests check remoteLoaded() straight
  // after creating a cover. No value means the fetch failed.
  void fetch(std::function<void(std::optional<QByteArray>)> done) override {
    QFile f(path);
    if (fail || !f.open(QIODevice::ReadOnly)) return done(std::nullopt);
    done(f.readAll());
  }
};

TEST_F(CoverFixture, RemotePicturesThroughTheProviderOverride) {
  const QString png = writeImage("remote.png", Qt::green, {400, 800});
  bool fail = false;
  // The override ignores the address and captures by reference, so setting fail later changes the
  // source that the next cover receives.
  services::Registry registry({coverImageSourceProvider.overrideWithValue([&](const QString&) {
    auto s = std::make_shared<FileSource>();
    s->path = png;
    s->fail = fail;
    return s;
  })});
  // Has to come before any cover is made, because a cover looks up its source provider through the
  // window it sits in.
  services::ProviderScope::attach(&window, &registry);

  auto* ok = cover({"Emma", "", {}, {}, QString("https://example.org/a.png"), 100, 8});
  EXPECT_TRUE(ok->remoteLoaded());
  EXPECT_EQ(ok->remoteOpacity(), 1) << "reduced motion: no fade";
  EXPECT_EQ(ok->grab().toImage().pixelColor(50, 50).rgb(), QColor(Qt::green).rgb());
  auto same = std::make_shared<FileSource>();
  same->path = png;
  // A different source object with the same key and the same box finds the decode the cover made.
  // For 400 × 800 in a box of 100 the scale is max(0.25, 0.125), which gives 100 × 200.
  const CoverFitImage fit(same, 100, 100);
  ASSERT_TRUE(fit.cached().has_value());
  EXPECT_EQ(fit.cached()->size(), QSize(100, 200)) << "decoded just large enough to cover the box";

  fail = true;
  auto* broken = cover({"Emma", "", QString(), {}, QString("https://example.org/b.png"), 100, 8});
  EXPECT_FALSE(broken->remoteLoaded());
  EXPECT_NE(broken->grab().toImage().pixelColor(50, 50).rgb(), QColor(Qt::green).rgb()) << "the generated cover stays";
}

TEST_F(CoverFixture, ARemotePictureWithoutASizeIsDecodedAt260WhateverRoomItGets) {
  QString png;
  services::Registry registry({coverImageSourceProvider.overrideWithValue([&](const QString&) {
    auto s = std::make_shared<FileSource>();
    s->path = png;
    return s;
  })});
  services::ProviderScope::attach(&window, &registry);
  for (const int room : {120, 300}) {
    SCOPED_TRACE(room);
    // The room is part of the file name, and so of the cache key; otherwise the second round would
    // find the picture decoded in the first.
    png = writeImage(QStringLiteral("unsized-%1.png").arg(room), Qt::green, {400, 800});
    auto* c = new BookCover({"Emma", "", {}, {}, QString("https://example.org/unsized.png"), std::nullopt, 8}, &window);
    c->resize(room, room);
    window.show();
    c->show();
    ASSERT_TRUE(c->remoteLoaded());
    auto same = std::make_shared<FileSource>();
    same->path = png;
    ASSERT_TRUE(CoverFitImage(same, 260, 260).cached().has_value());
    // For 400 × 800 in a box of 260 the scale is 260 / 400 = 0.65, giving 260 × 520. The box
    // belongs to the cache key too, so the lookup at the room's own size finds nothing.
    EXPECT_EQ(CoverFitImage(same, 260, 260).cached()->size(), QSize(260, 520));
    EXPECT_FALSE(CoverFitImage(same, room, room).cached().has_value()) << "not decoded for the room it was given";
    EXPECT_EQ(c->grab().toImage().pixelColor(room / 2, room / 2).rgb(), QColor(Qt::green).rgb());
    delete c;
  }
}

// No provider is overridden here, so the cover goes through its ordinary network source to a
// server on this machine.
TEST_F(CoverFixture, NetworkSourceOnLoopback) {
  const QString png = writeImage("served.png", Qt::yellow, {64, 64});
  QFile f(png);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray body = f.readAll();
  test::LoopbackHttpServer server(
      [&](const test::ReceivedRequest&) { return test::ScriptedAnswer{200, {{"Content-Type", "image/png"}}, body}; });
  auto* c = cover({"Emma", "", {}, {}, server.url("/cover.png").toString(), 64, 8});
  // The answer arrives through the event loop, so the check is repeated while events run, for at
  // most five seconds.
  QTRY_VERIFY_WITH_TIMEOUT(c->remoteLoaded(), 5000);
  EXPECT_EQ(c->grab().toImage().pixelColor(32, 32).rgb(), QColor(Qt::yellow).rgb());
}

TEST_F(CoverFixture, RemoteCoversOverTheSizeCapAreRefused) {
  // The lambda is called at once so that a failed open yields empty bytes.
  const QByteArray png = [&] {
    QFile f(writeImage("small.png", Qt::cyan, {8, 8}));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  test::LoopbackHttpServer server([&](const test::ReceivedRequest& r) {
    // The body begins with a valid picture and is padded with 11 MiB of zeros, so only its size
    // can be the reason to refuse it.
    if (r.target == "/huge.png") return test::ScriptedAnswer{200, {}, png + QByteArray(11 * 1024 * 1024, '\0')};
    return test::ScriptedAnswer{200, {}, png};
  });
  auto fetched = [&](const char* path) {
    // The outer optional tells whether the callback has run, the inner one what it delivered. A
    // plain optional could not tell a refusal from an answer that has not come yet.
    std::optional<std::optional<QByteArray>> got;
    // No handle to the source is kept past this statement, so the answer has to arrive without the
    // caller holding one.
    networkCoverImageSource(server.url(path).toString())->fetch([&](std::optional<QByteArray> bytes) { got = bytes; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 10000)) << path;
    return got.value_or(std::nullopt);
  };
  // The small body proves that the route works and the bytes arrive unchanged; without it, a
  // source that refused everything would pass the next check.
  EXPECT_EQ(fetched("/small.png"), png);
  EXPECT_EQ(fetched("/huge.png"), std::nullopt) << "larger than a cover can be";
}

}  // namespace
}  // namespace vn::covers

#include <QLabel>
#include <QSvgRenderer>

#include "shared/core/assets/app_assets.h"

namespace vn::covers {
namespace {

TEST(AppAssetsTest, LoadsPaintingsAndFallsBackThroughTheErrorBuilder) {
  EXPECT_EQ(assets::AppAssets::package(), QString("varnolet"));
  for (const auto& t : CoverTemplateCatalog::all()) {
    const auto image = assets::AppAssets::loadImage(t.asset);
    ASSERT_TRUE(image) << t.asset.toStdString();
    // The cover geometry places safe zones by this 720 to 1000 shape, so a painting of another
    // shape would put its label in the wrong place.
    EXPECT_EQ(image->size(), QSize(720, 1000)) << t.asset.toStdString();
  }
  EXPECT_FALSE(assets::AppAssets::loadImage("assets/images/cover_templates/missing.jpg"));
  assets::SvgOptions options;
  options.errorBuilder = [](QWidget* parent) { return new QLabel("no art", parent); };
  // No parent is passed, so the test owns the widget. The cast then shows that the builder's own
  // label is returned in place of the missing picture.
  std::unique_ptr<QWidget> fallback(assets::AppAssets::svg("assets/test/missing.svg", assets::BoxFit::cover, options));
  ASSERT_NE(dynamic_cast<QLabel*>(fallback.get()), nullptr);

  int mapped = 0;
  options.colorMapper = [&](const QColor& c) {
    ++mapped;
    return c.darker();
  };
  std::unique_ptr<QWidget> art(assets::AppAssets::svg("assets/test/quiet_hill.svg", assets::BoxFit::cover, options));
  EXPECT_NE(dynamic_cast<assets::SvgPicture*>(art.get()), nullptr);
  EXPECT_GT(mapped, 0);
  // Covering 100 × 100 scales by the width, since 100 / 720 is larger than 100 / 1000. The height
  // becomes about 138.89 and runs past the box.
  EXPECT_EQ(assets::fittedRect(QSizeF(720, 1000), QRectF(0, 0, 100, 100), assets::BoxFit::cover).height(), 100 * 1000 / 720.0);
}

// Every cover and the reader's paper decode their picture through here, so a
// second load must reuse the first decode and still show what a fresh one does.
TEST(AppAssetsTest, EachPictureIsDecodedOnceAndEveryCallerSeesTheSamePixels) {
  std::vector<QString> assets{QStringLiteral("assets/reader/true_paper_tile.png")};
  for (const auto& t : CoverTemplateCatalog::all()) assets.push_back(t.asset);
  for (const QString& asset : assets) {
    const auto first = assets::AppAssets::loadImage(asset);
    auto second = assets::AppAssets::loadImage(asset);
    ASSERT_TRUE(first && second) << asset.toStdString();
    // Equal addresses mean shared pixels. constBits() is needed for this, as bits() would detach
    // the image and give it a copy of its own.
    EXPECT_EQ(first->constBits(), second->constBits()) << "no second decode: " << asset.toStdString();
    EXPECT_EQ(assets::AppAssets::loadResourceImage(assets::AppAssets::resolve(asset))->constBits(), first->constBits())
        << "one decode by its resource path too: " << asset.toStdString();
    // Built straight from the resolved path, this image bypasses the asset loader and serves as
    // the reference for pixels and format.
    const QImage fresh(assets::AppAssets::resolve(asset));
    EXPECT_EQ(*first, fresh) << asset.toStdString();
    EXPECT_EQ(first->format(), fresh.format()) << asset.toStdString();
    second->fill(Qt::red);  // a caller drawing on its copy changes no one else's
    EXPECT_EQ(*assets::AppAssets::loadImage(asset), fresh) << asset.toStdString();
  }
}

}  // namespace
}  // namespace vn::covers
