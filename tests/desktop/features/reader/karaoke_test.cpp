// The karaoke geometry and painters, and the paper and page art, painted into
// real images.
#include "desktop/features/reader/render/karaoke.h"
#include "desktop/features/reader/render/page_art.h"

#include "desktop/features/reading/typeset/reader_typography.h"
#include "desktop/ui/kit/paint/vn_blur.h"
#include "tests/support/wait_until.h"

#include <QImage>
#include <gtest/gtest.h>

namespace vn::reader {
namespace {

// Gives each word the same text and a width of 30, so only index and x tell them apart. Both top
// and x are relative to the block the page is later placed in.
TsLine lineOf(int paragraph, double top, std::vector<std::pair<int, double>> words, double height = 20) {
  TsLine l;
  l.paragraph = paragraph;
  l.top = top;
  l.height = height;
  for (auto [word, x] : words) l.words.push_back({word, "w", x, 30, 0});
  return l;
}

// Placed at (100, 50), so page coordinates shift by that much: word 1 spans x 140 to 170 on the
// row y 50 to 70, and word 4 sits below it on y 70 to 90. The words of a row are 10 px apart.
std::vector<PlacedBlock> twoLines() {
  TsPage page;
  page.lines = {lineOf(0, 0, {{0, 0}, {1, 40}, {2, 80}}), lineOf(0, 20, {{3, 0}, {4, 40}})};
  return {PlacedBlock{page, QPointF(100, 50)}};
}

// Pushes one timing per word to keep the two lists the same length. The starts are word indices,
// one for each paragraph's first word.
ReaderText textOf(const QStringList& words, std::vector<int> starts) {
  ReaderText t;
  t.words = words;
  for (const QString& w : words) t.timings.push_back({w, {}, {}, 1});
  t.paragraphStarts = std::move(starts);
  return t;
}

TEST(Karaoke, WordRectsAndTheWordUnderAPoint) {
  const auto blocks = twoLines();
  // Position comes from block plus line plus word (100 + 40, 50 + 20), but the height is the 27
  // passed in, not the line's own 20.
  EXPECT_EQ(wordRects(blocks, 4, 27), (std::vector<QRectF>{QRectF(140, 70, 30, 27)}));
  EXPECT_TRUE(wordRects(blocks, 9, 27).empty());
  EXPECT_EQ(wordAtPoint(blocks, QPointF(100 + 40 - 2, 55)), 1);  // 2 px left of word 1 still finds it
  // x 136 lies in the gap, 6 px past the end of word 0 and 4 px before word 1, so neither claims
  // it.
  EXPECT_EQ(wordAtPoint(blocks, QPointF(100 + 40 - 4, 55)), std::nullopt);
  EXPECT_EQ(wordAtPoint(blocks, QPointF(145, 75)), 4);
  // The second row ends at y 90; 5 px below it no word is found, although x is inside word 4.
  EXPECT_EQ(wordAtPoint(blocks, QPointF(145, 95)), std::nullopt);
  TsPage headingOnly;
  // A heading line carries no words and paragraph -1, so the page has to report -1 as its first
  // word instead of reading an empty list.
  headingOnly.lines = {TsLine{{}, 0, 40, -1, 0, QString("Chapter")}};
  EXPECT_EQ(headingOnly.firstWord(), -1);
  EXPECT_FALSE(headingOnly.containsWord(0));
}

TEST(Karaoke, SentencesStayInTheirParagraphAndSkipAbbreviations) {
  const ReaderText t = textOf({"Then", "Mr.", "Smith", "left.", "Next", "one", "Begins", "here"}, {0, 6});
  // Both ends are inclusive word indices. The full stop of "Mr." does not end the sentence, the
  // one of "left." does.
  EXPECT_EQ(sentenceRange(t, 2), (std::pair<int, int>{0, 3}));
  EXPECT_EQ(sentenceRange(t, 4), (std::pair<int, int>{4, 5}));  // runs to the paragraph's end
  // "one" has no closing full stop, so only the paragraph start at 6 keeps this range from
  // reaching back to word 4.
  EXPECT_EQ(sentenceRange(t, 7), (std::pair<int, int>{6, 7}));
  // Without any paragraph starts the whole text counts as one paragraph.
  EXPECT_EQ(sentenceRange(textOf({"a", "b"}, {}), 1), (std::pair<int, int>{0, 1}));
}

TEST(Karaoke, ColoursPerTheme) {
  struct Case {
    ReaderTheme theme;
    double veil;
    double tint;
    bool veils;
  };
  for (const Case& c : {Case{ReaderTheme::dark, 0.549, 0.12, true}, Case{ReaderTheme::light, 0.109, 0.07, true},
                        Case{ReaderTheme::sepia, 0.101, 0.07, true}, Case{ReaderTheme::truePaper, 0, 0.07, false}}) {
    const ReaderPalette& p = ReaderPalette::of(c.theme);
    // The veil strength is compared only for themes that veil; the 0 in the truePaper row is never
    // checked.
    if (c.veils) {
      EXPECT_NEAR(veilAlpha(p), c.veil, 0.001) << readerThemeId(c.theme).toStdString();
    }
    // The tolerance admits an alpha rounded to 8 bits, where half a step is about 0.00196.
    EXPECT_NEAR(sentenceColor(p).alphaF(), c.tint, 0.002);
    EXPECT_EQ(veils(ReaderMarks{}, p), c.veils);
  }
  ReaderPalette flat = ReaderPalette::of(ReaderTheme::light);
  flat.ink = flat.paper;
  EXPECT_EQ(veilAlpha(flat), 0);
}

// The fill is needed because a new QImage holds uninitialised pixels, and the tests compare whole
// images.
QImage blank() {
  QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

TEST(Karaoke, PaintersDrawNothingBeforeTheFirstWordAndTheSameStrokeEveryTime) {
  const ReaderText t = textOf({"a", "b", "c", "d", "e"}, {0});
  // All three marks are on, so an untouched image can only be due to word -1. The painter keeps a
  // pointer to the text, which must outlive it.
  KaraokeUnderPainter under{twoLines(), -1, ReaderPalette::of(ReaderTheme::light), 20, 18, ReaderMarks{true, true, true}, &t};
  QImage a = blank();
  {
    // The inner scope ends the QPainter before the image is compared.
    QPainter p(&a);
    under.paint(p);
    KaraokeOverPainter{twoLines(), -1, ReaderPalette::of(ReaderTheme::light), ReaderMarks{}}.paint(p);
  }
  EXPECT_EQ(a, blank());
  under.word = 1;
  QImage washed = blank();
  {
    QPainter p(&washed);
    under.paint(p);
  }
  EXPECT_NE(washed.pixelColor(100 + 40 + 15, 50 + 10), QColor(Qt::white));  // the wash
  // With the word highlight off only the sentence tint shows (lighter than the wash).
  under.marks.word = false;
  QImage tinted = blank();
  {
    QPainter p(&tinted);
    under.paint(p);
  }
  EXPECT_LT(washed.pixelColor(155, 60).lightness(), tinted.pixelColor(155, 60).lightness());
  // The second argument acts as a seed: equal values give an identical path, so repainting does
  // not make the pencil line wobble, while 7 and 8 differ.
  EXPECT_EQ(pencilStrokes({QRectF(0, 0, 30, 20)}, 7, 18)[0].path, pencilStrokes({QRectF(0, 0, 30, 20)}, 7, 18)[0].path);
  EXPECT_NE(pencilStrokes({QRectF(0, 0, 30, 20)}, 7, 18)[0].path, pencilStrokes({QRectF(0, 0, 30, 20)}, 8, 18)[0].path);
  EXPECT_DOUBLE_EQ(pencilStrokes({QRectF(0, 0, 30, 20)}, 7, 10)[0].width, 1.3);
  EXPECT_DOUBLE_EQ(pencilStrokes({QRectF(0, 0, 30, 20)}, 7, 40)[0].width, 3.0);

  // The veil covers what is not spoken yet, not the current word.
  QImage veiled = blank();
  {
    QPainter p(&veiled);
    // On a black ground a light veil shows up; on the usual white one it could go unnoticed.
    p.fillRect(veiled.rect(), Qt::black);
    KaraokeOverPainter{twoLines(), 1, ReaderPalette::of(ReaderTheme::light), ReaderMarks{}}.paint(p);
  }
  EXPECT_EQ(veiled.pixelColor(100 + 40 + 15, 60), QColor(Qt::black));
  EXPECT_NE(veiled.pixelColor(100 + 80 + 15, 60), QColor(Qt::black));
  // Word 3 starts the second row, so the veil must also reach the lines after the current one.
  EXPECT_NE(veiled.pixelColor(100 + 15, 80), QColor(Qt::black));
}

TEST(PageArt, TileOffsetsShadowsAndSheets) {
  EXPECT_EQ(tileOffset(0, QSize(256, 256)), QPoint(0, 0));
  EXPECT_EQ(tileOffset(1, QSize(256, 200)), QPoint(389 % 256, 211 % 200));
  // Negative indices wrap to a positive offset. Plain C++ remainder would give -133 here, whereas
  // the expected x is 256 - 133 = 123.
  EXPECT_EQ(tileOffset(-1, QSize(256, 256)), QPoint(256 - 389 % 256, 256 - 211));
  EXPECT_EQ(bookShadowRect({QRectF(10, 10, 100, 150)}, 3, 1), QRectF(10, 19, 100, 150));
  // Two pages share one shadow: their union, 200 by 150, moves down 9 and grows by 4.2 on each
  // side, giving 208.4 by 158.4.
  EXPECT_EQ(bookShadowRect({QRectF(0, 0, 100, 150), QRectF(100, 0, 100, 150)}, 3, 1),
            QRectF(-4.2, 9 - 4.2, 208.4, 158.4));
  // Both values fit 0.28 plus 0.015 per sheet, with a further 0.1 for sheet 1: sheet 2 gives 0.28
  // + 0.03.
  EXPECT_DOUBLE_EQ(sheetTint(2), 0.31);
  EXPECT_DOUBLE_EQ(sheetTint(1), 0.28 + 0.015 + 0.1);
}

TEST(PageArt, GutterDarkensTowardsTheSpineAndTheTileLoads) {
  const ReaderPalette& light = ReaderPalette::of(ReaderTheme::light);
  QImage page(200, 100, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&page);
    paintPaper(p, QRectF(0, 0, 200, 100), light, 0, PageSide::left, std::nullopt);
  }
  // The spine of a left page is at its right edge, hence x 199 against the middle.
  EXPECT_LT(page.pixelColor(199, 50).lightness(), page.pixelColor(100, 50).lightness());
  QImage single(200, 100, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&single);
    paintPaper(p, QRectF(0, 0, 200, 100), light, 0, PageSide::single, std::nullopt);
  }
  // A single page has no spine, so its edge keeps the exact paper colour.
  EXPECT_EQ(single.pixelColor(199, 50), light.paper);
  services::Registry registry;
  ASSERT_TRUE(vn::test::waitUntil([&] { return !registry.read(truePaperTileProvider).isLoading(); }));
  const auto tile = registry.read(truePaperTileProvider);
  // Loading can also end without a value, so the kind is asserted before the value is
  // dereferenced.
  ASSERT_EQ(tile.kind, decltype(tile)::Kind::data);
  EXPECT_FALSE(tile.value->isNull());
}

TEST(PageArt, APageImageLooksAsThePageOnScreen) {
  const ReaderTypography type = ReaderTypography::resolve({}, ReaderLayout::twoPages,
                                                          prefs::AccessibilityProfile::readingComprehension,
                                                          ReaderTheme::light, true, 1.5, 1);
  const ReaderPalette& palette = ReaderPalette::of(ReaderTheme::light);
  PageArtSpec spec;
  // The paper's origin is away from zero, so an image that forgot to shift it would not match.
  spec.frame = PageFrame{QRectF(300, 40, 320, 420), QRectF(340, 80, 250, 300), PageSide::right};
  spec.palette = palette;
  spec.lineHeight = 27;
  spec.folio = "12";
  spec.runningHead = QString("A Book");
  TsPage page;
  const QStringList words{"The", "lighthouse", "keeper", "woke", "before", "the", "gulls,"};
  for (int l = 0; l < 6; ++l) {
    TsLine line;
    line.top = l * 27;
    line.height = 27;
    line.paragraph = 0;
    double x = 0;
    for (int i = 0; i < words.size(); ++i) {
      // Indices step by 10 per line, which keeps them unique with seven words a line. Widths are
      // nominal, 10 per character, not measured from the font.
      line.words.push_back({l * 10 + i, words[i], x, 10.0 * words[i].size(), 0});
      x += 10.0 * words[i].size() + 6;
    }
    page.lines.push_back(line);
  }
  spec.page = page;
  PageInk ink(type.style.bodyStyle, type.style.headingStyle, palette, 27);
  for (qreal ratio : {1.0, 2.0}) {
    const QImage image = pageImage(spec, ink, ratio);
    ASSERT_EQ(image.size(), QSize(int(320 * ratio), int(420 * ratio)));
    QImage direct(image.size(), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set before painting, the painter works in logical units and the same calls
    // serve both sizes.
    direct.setDevicePixelRatio(ratio);
    direct.fill(Qt::transparent);
    {
      QPainter p(&direct);
      p.setRenderHint(QPainter::Antialiasing);
      p.setRenderHint(QPainter::TextAntialiasing);
      // Moves the paper's corner (300, 40) to the image's origin; the background then goes down
      // before the text that lies on it.
      p.translate(-spec.frame.paper.topLeft());
      paintPageBackground(p, spec);
      paintPageText(p, spec, ink);
    }
    int inked = 0;
    int worst = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb a = image.pixel(x, y);
        const QRgb b = direct.pixel(x, y);
        // Counting dark pixels guards against two images that agree only because neither has text.
        if (qGray(b) < 200) ++inked;
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
      }
    EXPECT_GT(inked, 500) << ratio;  // the words were drawn
    EXPECT_LE(worst, 8) << ratio;    // so a turn starts and lands without a jump
  }
  ink.dispose();
}

TEST(PageArt, WordPainterCachesPerSpacingAndDisposes) {
  theme::VnTextStyle body;
  body.families = QStringList{"Inter"};
  body.size = 18;
  WordPainter painter(body, 27, body, 0.5);
  QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  painter.paint(p, "word", QPointF(0, 0));
  painter.paint(p, "word", QPointF(0, 30), 0.5);
  painter.paint(p, "word", QPointF(0, 30), 0.5);
  // The third paint repeats the second's key and adds nothing.
  EXPECT_EQ(painter.cachedCount(), 4);  // two keys, each with a bleed
  EXPECT_EQ(WordPainter::keyOf("word", 0), "word");
  // The spacing is part of the key, so one word at two spacings never shares an entry; zero
  // spacing leaves the bare word.
  EXPECT_EQ(WordPainter::keyOf("word", 0.5), "0.5|word");
  painter.dispose();
  EXPECT_EQ(painter.cachedCount(), 0);
}

TEST(Blur, SpreadsAndKeepsTheImage) {
  QImage dot(21, 21, QImage::Format_ARGB32_Premultiplied);
  dot.fill(Qt::transparent);
  // In a 21 px square, (10, 10) is the exact centre. Everything else starts transparent, so alpha
  // found two pixels away must have spread from the dot.
  dot.setPixelColor(10, 10, Qt::black);
  const QImage blurred = kit::gaussianBlur(dot, 2);
  EXPECT_GT(blurred.pixelColor(12, 10).alpha(), 0);
  EXPECT_LT(blurred.pixelColor(10, 10).alpha(), 255);
  EXPECT_EQ(kit::gaussianBlur(dot, 0), dot);
}

}  // namespace
}  // namespace vn::reader
