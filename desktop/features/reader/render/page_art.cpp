// Paper, book base, page text and the word painters.
#include "desktop/features/reader/render/page_art.h"

#include "desktop/ui/kit/paint/vn_blur.h"
#include "shared/core/assets/app_assets.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace vn::reader {

namespace {

// Paints a page in two passes, background and text, so that a caller can slip marks between them,
// or both at once for a recorded picture or an image. A PageArtSpec carries what one page needs,
// while PageInk holds the word painters, whose caches fill as words are first drawn and last until
// dispose. The book base has to be painted before the page backgrounds, because the papers cover
// the inner parts of the sheet stacks and the shadow. A spec without a page still gets its paper,
// which is how blank pages at the end of a book appear.
constexpr double kFalloffAcross = 0.62;  // left page; a right page mirrors it
constexpr double kFalloffDown = 0.32;
constexpr double kFalloffRadius = 0.95;
constexpr quint32 kFalloffEdge = 0x0F2A2010;
constexpr double kToneDepth = 0.028;
constexpr quint32 kToneColour = 0x30B89A5C;
constexpr double kGutterWidth = 0.11;
constexpr double kShadowDrop = 9;
constexpr double kShadowRadius = 6;
constexpr double kShadowSigma = 16;
constexpr double kSheetStep = 1.4;
constexpr double kSheetDrop = 0.5;
constexpr double kHeadingNudge = 0.35;  // of the line height, down into the heading line
constexpr double kHeadAt = 0.42;        // of the top margin
constexpr double kFolioBelow = 0.85;    // line heights below the text
constexpr double kBleedAlpha = 0.16;
constexpr double kBleedSigma = 0.5;

QColor argb(quint32 v) { return QColor::fromRgba(v); }

QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

void edgeTone(QPainter& p, const QRectF& r, QPointF from, QPointF to) {
  QLinearGradient g(from, to);
  g.setColorAt(0, argb(kToneColour));
  // The end colour is the same tone with its alpha cleared. A gradient pads with its end colour,
  // so although the whole rectangle is filled, nothing shows beyond `to`.
  g.setColorAt(1, argb(kToneColour & 0x00FFFFFF));
  p.fillRect(r, g);
}

}  // namespace

const services::NotifierProvider<services::FutureNotifier<QImage>> truePaperTileProvider{
    "truePaperTileProvider", [](services::Ref&) {
      // The lambda captures nothing, so the coroutine it starts does not depend on the closure,
      // which is a temporary.
      return std::make_shared<services::FutureNotifier<QImage>>([]() -> QCoro::Task<QImage> {
        std::optional<QImage> image = assets::AppAssets::loadImage(QString::fromLatin1(kPaperTileAsset));
        // An image that loads but is null counts as a failure too. The exception ends up as the
        // notifier's error, and paintPaper then works without a tile.
        if (!image || image->isNull()) throw std::runtime_error("the paper tile could not be loaded");
        co_return *image;
      }());
    }};

// ---- word painters

WordPainter::WordPainter(theme::VnTextStyle style, double lineHeight, std::optional<theme::VnTextStyle> bleed,
                         double bleedSigma)
    : style_(std::move(style)), lineHeight_(lineHeight), bleedStyle_(std::move(bleed)), bleedSigma_(bleedSigma) {}

// Letter spacing is part of a word's laid-out font, so the same word at two spacings needs two
// cache entries. Spacing 0.5 and "cat" give "0.5|cat"; unspaced words keep the plain word as key.
QString WordPainter::keyOf(const QString& word, double letterSpacing) {
  if (letterSpacing == 0) return word;
  return QString::number(letterSpacing) + u'|' + word;
}

QFont WordPainter::fontFor(const theme::VnTextStyle& style, double letterSpacing) const {
  QFont f = style.font();
  // The word's own spacing is added to the style's, so a style at 0.2 and a word at 0.5 are drawn
  // at 0.7.
  const double spacing = style.letterSpacing.value_or(0) + letterSpacing;
  f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

double WordPainter::topInset(const QFont& font) const {
  // Half of the spare height goes above the word: a 28 px line with a 22 px font gives 3. The
  // result is negative when the font is taller than the line, and the word then sticks out evenly
  // at both ends.
  return (lineHeight_ - QFontMetricsF(font).height()) / 2;
}

// The returned reference stays valid while other words are added, because map nodes do not move.
// It ends with dispose.
const WordPainter::Entry& WordPainter::entry(const QString& key, const QString& word, double letterSpacing) {
  auto it = base_.find(key);
  if (it == base_.end()) {
    Entry e{QStaticText(word), fontFor(style_, letterSpacing)};
    // Without this, Qt would guess the format, and a word that looks like markup could be drawn as
    // rich text.
    e.text.setTextFormat(Qt::PlainText);
    e.text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Laying out here pays off because paint sets this same font on the painter; a different font
    // would make QStaticText lay the word out again.
    e.text.prepare(QTransform(), e.font);
    it = base_.emplace(key, std::move(e)).first;
  }
  return it->second;
}

const WordPainter::Bleed& WordPainter::bleed(const QString& key, const QString& word, double letterSpacing, qreal dpr) {
  auto it = bleeds_.find(key);
  if (it == bleeds_.end()) {
    // The bleed style is dereferenced unchecked, so callers must test it first, as paint does.
    const QFont font = fontFor(*bleedStyle_, letterSpacing);
    const QFontMetricsF m(font);
    // Leaves room for the blur to fade out, about three sigma on each side. A sigma of 0.5 gives
    // ceil(1.5) + 1 = 3 px; a smaller pad would cut the soft edge off.
    const double pad = std::ceil(3 * bleedSigma_) + 1;
    const QSizeF size(m.horizontalAdvance(word) + 2 * pad, m.height() + 2 * pad);
    QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter q(&image);
      q.scale(dpr, dpr);
      q.setFont(font);
      q.setPen(bleedStyle_->color);
      q.drawText(QPointF(pad, pad + m.ascent()), word);
    }
    // The blur works on image pixels, so sigma is scaled by the ratio. The painter above must be
    // closed by then, hence the inner block, and the ratio is set on the image only afterwards
    // because the drawing was scaled by hand.
    image = kit::gaussianBlur(image, bleedSigma_ * dpr);
    image.setDevicePixelRatio(dpr);
    // The negative offset takes the padding back, so the blurred glyphs land exactly under the
    // sharp ones.
    it = bleeds_.emplace(key, Bleed{image, QPointF(-pad, -pad)}).first;
  }
  return it->second;
}

void WordPainter::paint(QPainter& p, const QString& word, QPointF at, double letterSpacing) {
  if (word.isEmpty()) return;
  const QString key = keyOf(word, letterSpacing);
  const Entry& e = entry(key, word, letterSpacing);
  const QPointF topLeft(at.x(), at.y() + topInset(e.font));
  if (bleedStyle_) {
    const Bleed& b = bleed(key, word, letterSpacing, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    // The bleed goes first so that the sharp word lies on top of it.
    p.drawImage(topLeft + b.offset, b.image);
  }
  p.setFont(e.font);
  p.setPen(style_.color);
  p.drawStaticText(topLeft, e.text);
}

void WordPainter::dispose() {
  base_.clear();
  bleeds_.clear();
}

PageInk::PageInk(const ReaderFontStyle& body, const ReaderFontStyle& heading, const ReaderPalette& palette,
                 double lineHeight)
    : body_(body.text.withColor(palette.ink), lineHeight,
            palette.theme == ReaderTheme::truePaper
                ? std::optional<theme::VnTextStyle>(body.text.withColor([&] {
                    QColor c = palette.ink;
                    c.setAlphaF(kBleedAlpha);
                    return c;
                  }()))
                : std::nullopt,
            kBleedSigma),
      heading_(heading.text.withColor(palette.ink), lineHeight) {
  // The running head and the folio shrink with the body text but not below 11: at body size 16 the
  // head's 10.88 becomes 11 and the folio is 11.52.
  const double s = body.fontSize();
  runningHead_ = body.text.withSize(std::max(0.68 * s, 11.0)).withColor(palette.inkMuted);
  runningHead_.italic = true;
  runningHead_.letterSpacing = 0.4;
  runningHead_.lineHeight = 1.0;
  folio_ = body.text.withSize(std::max(0.72 * s, 11.0)).withColor(palette.inkMuted);
  folio_.letterSpacing.reset();
  folio_.lineHeight = 1.0;
}

void PageInk::dispose() {
  body_.dispose();
  heading_.dispose();
}

// ---- paper

QPoint tileOffset(int seed, QSize tile) {
  if (tile.isEmpty()) return {};
  // C++ keeps the sign of the dividend in %, so a negative seed needs the second step: seed -1 on
  // a tile 512 wide gives -389, then 123. The 64-bit factor keeps large seeds from overflowing.
  const auto mod = [](qint64 v, int m) { return int(((v % m) + m) % m); };
  return {mod(389LL * seed, tile.width()), mod(211LL * seed, tile.height())};
}

void paintPaper(QPainter& p, const QRectF& rect, const ReaderPalette& palette, int seed, PageSide side,
                const std::optional<QImage>& tile, double tileScale) {
  p.save();
  // The flat colour goes down first, so the page is opaque even while no tile is available.
  p.fillRect(rect, palette.paper);
  const bool truePaper = palette.theme == ReaderTheme::truePaper;
  if (truePaper && tile && !tile->isNull()) {
    const QPoint o = tileOffset(seed, tile->size());
    QBrush brush(*tile);
    // The calls apply to a point in reverse order: the offset is taken in tile pixels, then
    // scaled, then moved to the page. Changing the order would scale the offset or tie the pattern
    // to the window instead of the page.
    QTransform t;
    t.translate(rect.left(), rect.top());
    t.scale(tileScale, tileScale);
    t.translate(-o.x(), -o.y());
    brush.setTransform(t);
    // With a scale of one over the device ratio, a tile pixel maps to one device pixel, and
    // smoothing would only blur the grain.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.fillRect(rect, brush);
  }
  if (truePaper) {
    // The light centre mirrors across the spine: 0.62 of the width on a left page, 0.38 on a right
    // one, the middle on a single page.
    const double across = side == PageSide::left ? kFalloffAcross : side == PageSide::right ? 1 - kFalloffAcross : 0.5;
    QRadialGradient falloff(QPointF(rect.left() + across * rect.width(), rect.top() + kFalloffDown * rect.height()),
                            kFalloffRadius * std::max(rect.width(), rect.height()));
    falloff.setColorAt(0, Qt::transparent);
    // The inner 45% of the radius stays untouched. A 400 by 600 page has a radius of 570, so
    // shading begins about 256 px from the centre.
    falloff.setColorAt(0.45, Qt::transparent);
    falloff.setColorAt(1, argb(kFalloffEdge));
    p.fillRect(rect, falloff);
    const double d = kToneDepth * std::min(rect.width(), rect.height());
    edgeTone(p, rect, rect.topLeft(), rect.topLeft() + QPointF(d, 0));
    edgeTone(p, rect, rect.topRight(), rect.topRight() - QPointF(d, 0));
    edgeTone(p, rect, rect.topLeft(), rect.topLeft() + QPointF(0, d));
    edgeTone(p, rect, rect.bottomLeft(), rect.bottomLeft() - QPointF(0, d));
  }
  if (side != PageSide::single) {
    const double w = kGutterWidth * rect.width();
    // The spine is the inner edge, right on a left page and left on a right page, and the gradient
    // runs outward from it. On a page 400 wide it fades out after 44 px.
    const QPointF spine = side == PageSide::left ? rect.topRight() : rect.topLeft();
    QLinearGradient gutter(spine, spine + QPointF(side == PageSide::left ? -w : w, 0));
    const std::array<double, 6> stops{0, 0.14, 0.34, 0.46, 0.62, 1.0};
    const std::array<quint32, 6> paper{0x40261C10, 0x18261C10, 0x05261C10, 0x00FFFFFF, 0x0EFFFFFF, 0x00FFFFFF};
    const std::array<quint32, 6> plain{0x1F000000, 0x0A000000, 0x02000000, 0, 0, 0};
    // The three arrays are read in step, so a new stop needs a colour in both palettes.
    for (size_t i = 0; i < stops.size(); ++i) gutter.setColorAt(stops[i], argb(truePaper ? paper[i] : plain[i]));
    p.fillRect(rect, gutter);
  }
  p.restore();
}

QRectF bookShadowRect(const std::vector<QRectF>& pages, int leftSheets, int rightSheets) {
  if (pages.empty()) return {};
  QRectF box = pages.front();
  for (const QRectF& r : pages) box = box.united(r);
  // Sheets stick out only in a spread, so a single page keeps its own outline. With 2 sheets left
  // and 5 right, the box grows by 7 px on each side.
  const double grow = pages.size() == 2 ? kSheetStep * std::max(leftSheets, rightSheets) : 0;
  return box.adjusted(-grow, -grow, grow, grow).translated(0, kShadowDrop);
}

// The step for odd sheets keeps neighbours apart: sheet 1 gets 0.395, sheet 2 gets 0.31 and sheet
// 3 gets 0.425.
double sheetTint(int n) { return 0.28 + 0.015 * n + (n % 2 == 1 ? 0.1 : 0); }

void paintBookBase(QPainter& p, const std::vector<QRectF>& pages, const ReaderPalette& palette, int leftSheets,
                   int rightSheets) {
  if (pages.empty()) return;
  const QRectF shadow = bookShadowRect(pages, leftSheets, rightSheets);
  QPainterPath path;
  path.addRoundedRect(shadow, kShadowRadius, kShadowRadius);
  QColor black(Qt::black);
  black.setAlphaF(relativeLuminance(palette.backdrop) >= 0.2 ? 0.16 : 0.55);
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const kit::BlurredShape blurred = kit::blurredShape(path, black, kShadowSigma, dpr);
  p.drawImage(blurred.origin, blurred.image);
  if (pages.size() != 2) return;
  const auto stack = [&](const QRectF& page, int sheets, int direction) {
    // Painted from the farthest sheet to the nearest, so each one leaves just a thin edge of the
    // sheet behind it in view.
    for (int n = sheets; n >= 1; --n)
      p.fillRect(page.translated(direction * n * kSheetStep, n * kSheetDrop), mix(palette.paper, palette.paperEdge, sheetTint(n)));
  };
  // The order of `pages` matters here: the left page comes first and its stack grows to the left.
  stack(pages[0], leftSheets, -1);
  stack(pages[1], rightSheets, 1);
}

void paintPageBackground(QPainter& p, const PageArtSpec& spec) {
  paintPaper(p, spec.frame.paper, spec.palette, spec.seed, spec.frame.side, spec.tile, spec.tileScale);
}

void paintPageText(QPainter& p, const PageArtSpec& spec, PageInk& ink) {
  const QRectF text = spec.frame.text;
  const double lh = spec.lineHeight;
  if (spec.page) {
    for (const TsLine& line : spec.page->lines) {
      if (line.heading) {
        // A heading is handed to the painter as if it were one word, so it gets one cache entry
        // and no spacing between words of its own.
        ink.heading().paint(p, *line.heading, QPointF(text.left(), text.top() + line.top + kHeadingNudge * lh));
        continue;
      }
      for (const TsWord& w : line.words)
        ink.body().paint(p, w.text, QPointF(text.left() + w.x, text.top() + line.top), w.letterSpacing);
    }
  }
  p.save();
  if (spec.runningHead && !spec.runningHead->isEmpty()) {
    QFont font = ink.runningHeadStyle().font();
    const QFontMetricsF m(font);
    // The title is cut with an ellipsis at the text width, so it cannot run into the margins or
    // the facing page.
    const QString shown = m.elidedText(*spec.runningHead, Qt::ElideRight, text.width());
    const double w = m.horizontalAdvance(shown);
    const double x = spec.frame.side == PageSide::right ? text.right() - w : text.left();
    // Centres the head at 42% of the top margin. With the paper at 0 and the text at 60, the
    // middle of the head lies at 25.2.
    const double y = spec.frame.paper.top() + kHeadAt * (text.top() - spec.frame.paper.top()) - m.height() / 2;
    p.setFont(font);
    p.setPen(ink.runningHeadStyle().color);
    p.drawText(QPointF(x, y + m.ascent()), shown);
  }
  const QFont folio = ink.folioStyle().font();
  const QFontMetricsF fm(folio);
  const double fw = fm.horizontalAdvance(spec.folio);
  p.setFont(folio);
  p.setPen(ink.folioStyle().color);
  p.drawText(QPointF(text.center().x() - fw / 2, text.bottom() + kFolioBelow * lh - fm.height() / 2 + fm.ascent()), spec.folio);
  p.restore();
}

void paintPage(QPainter& p, const PageArtSpec& spec, PageInk& ink) {
  p.save();
  // Frames are placed in the layout, so a right-hand page would otherwise land outside a picture
  // or image that begins at its own corner.
  p.translate(-spec.frame.paper.topLeft());
  paintPageBackground(p, spec);
  paintPageText(p, spec, ink);
  p.restore();
}

QPicture recordPage(const PageArtSpec& spec, PageInk& ink) {
  QPicture picture;
  QPainter p(&picture);
  paintPage(p, spec, ink);
  // The recording is complete once the painter has ended, so this comes before the picture is
  // handed out.
  p.end();
  return picture;
}

QImage pageImage(const PageArtSpec& spec, PageInk& ink, qreal ratio) {
  const QSizeF size = spec.frame.paper.size();
  // Rounding up keeps a fractional last row or column: 400.3 px at ratio 1.5 needs 601 pixels.
  QImage image(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)),
               QImage::Format_ARGB32_Premultiplied);
  // Set before the painter opens, so that painting uses logical coordinates and the word painters
  // read the right ratio from the device.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Painted straight in: a picture played back draws its text heavier and
  // off by a fraction of a pixel, so a turn would start with a jump.
  paintPage(p, spec, ink);
  return image;
}

}  // namespace vn::reader
