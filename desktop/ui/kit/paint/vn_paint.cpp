// Shared painting helpers of the kit.
#include "desktop/ui/kit/paint/vn_paint.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPolygonF>

#include <algorithm>

#include "desktop/theme/vn_follow.h"
#include "shared/theme/color_lerp.h"

namespace vn::kit {

using desktoptheme::themedColor;

// Gives the kit's controls their common drawing steps on a painter the caller owns, along with
// colour and path helpers that paint nothing. The drawing functions save the painter and restore
// it, so they can be called in any order without leaking state. Text is measured and drawn with
// the same style font, though the measured height is the style's line height and not the font's
// own. PaintLayer hands such painting to a child widget, which runs a stored callback on each
// repaint.
QSizeF measureText(const QString& text, const VnTextStyle& style) {
  const QFontMetricsF fm(style.font());
  return {fm.horizontalAdvance(text), style.lineHeightPixels()};
}

void drawText(QPainter& p, const QRectF& box, Qt::Alignment align, const QString& text, const VnTextStyle& style,
              bool elide) {
  const QFont font = style.font();
  const QFontMetricsF fm(font);
  // Without eliding, text wider than the box is passed on whole.
  const QString shown = elide ? fm.elidedText(text, Qt::ElideRight, box.width()) : text;
  p.save();
  p.setFont(font);
  p.setPen(themedColor(p, style.color));
  p.drawText(box, static_cast<int>(align | Qt::TextSingleLine), shown);
  p.restore();
}

void drawDashedOutline(QPainter& p, const QRectF& area, const QColor& color, qreal dash, qreal gap) {
  constexpr qreal width = 1.5;
  QPainterPath outline;
  // Moved in by half the pen, 0.75 pixels, because a stroke lies half on each side of its path;
  // the outer edge then meets the area's edge.
  outline.addRoundedRect(area.adjusted(width / 2, width / 2, -width / 2, -width / 2), 12, 12);
  QPen pen(color, width);
  // Qt counts dash lengths in pen widths.
  pen.setDashPattern({dash / width, gap / width});
  // Qt's default square cap would lengthen each dash by half a pen width at both ends: 6 pixels
  // would show as 7.5 and the gap would lose 1.5.
  pen.setCapStyle(Qt::FlatCap);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline);
  p.restore();
}

void drawBox(QPainter& p, const QRectF& r, qreal radius, const QColor& fill, const QColor& border, qreal borderWidth) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, radius, radius);
  // The default border colour is invalid, so a call without one draws the fill alone.
  if (border.isValid() && border.alpha() > 0 && borderWidth > 0) {
    const qreal h = borderWidth / 2;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border, borderWidth));
    // The radius shrinks with the inset to keep both curves concentric: radius 8 with a border of
    // 1 is stroked at 7.5. It stops at 0 when the border is thicker than twice the radius.
    p.drawRoundedRect(r.adjusted(h, h, -h, -h), std::max<qreal>(0, radius - h), std::max<qreal>(0, radius - h));
  }
  p.restore();
}

void drawProgressRing(QPainter& p, const QRectF& box, qreal stroke, const QColor& color, qreal phase) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
  const qreal h = stroke / 2;
  // Negative, so a growing phase turns the ring clockwise: 0.25 gives -1440 sixteenths, a start at
  // six o'clock. The arc's length stays at 270 degrees.
  const int start = static_cast<int>(-phase * 360 * 16);
  p.drawArc(box.adjusted(h, h, -h, -h), start, 270 * 16);
  p.restore();
}

QColor mix(const QColor& a, const QColor& b, qreal t) { return theme::lerpColor(a, b, t); }

// Ignores the alpha `c` had: 0.5 on a half-transparent colour leaves 0.5, where faded would give
// 0.25.
QColor withAlpha(const QColor& c, qreal alpha) {
  QColor out = c;
  out.setAlphaF(static_cast<float>(alpha));
  return out;
}

QColor faded(const QColor& c, qreal opacity) {
  QColor out = c;
  out.setAlphaF(static_cast<float>(c.alphaF() * opacity));
  return out;
}

QPainterPath roundedRectPath(const QRectF& r, qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft) {
  // A 100 by 20 rectangle allows at most 10, so a radius of 16 becomes 10. The outer bound of 0
  // covers negative sizes, as std::clamp needs its upper limit not to lie below its lower.
  const qreal most = std::max<qreal>(0, std::min(r.width(), r.height()) / 2);
  const auto fit = [most](qreal radius) { return std::clamp<qreal>(radius, 0, most); };
  const qreal tl = fit(topLeft), tr = fit(topRight), br = fit(bottomRight), bl = fit(bottomLeft);
  // Quarter arcs, each in the square of twice its radius at its corner.
  QPainterPath path;
  // Runs clockwise from the end of the top left corner. Each line stops where the next arc begins,
  // and a radius of 0 skips its arc and leaves a square corner.
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  if (tr > 0) path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(r.right(), r.bottom() - br);
  if (br > 0) path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(r.left() + bl, r.bottom());
  if (bl > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), -90, -90);
  path.lineTo(r.left(), r.top() + tl);
  if (tl > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

QPainterPath partialPath(const QPainterPath& path, qreal t) {
  if (t >= 1) return path;
  const QList<QPolygonF> contours = path.toSubpathPolygons();
  const auto lengthOf = [](const QPolygonF& c) {
    qreal sum = 0;
    for (qsizetype i = 1; i < c.size(); ++i) sum += QLineF(c[i - 1], c[i]).length();
    return sum;
  };
  qreal total = 0;
  for (const QPolygonF& c : contours) total += lengthOf(c);
  // The length still to spend over all contours in order. With contours of 30 and 10 and `t` at
  // 0.5 it is 20, so the first is cut at 20 and the second never begins.
  qreal remaining = std::clamp<qreal>(t, 0, 1) * total;
  QPainterPath out;
  for (const QPolygonF& c : contours) {
    if (remaining <= 0) break;
    if (c.isEmpty()) continue;
    out.moveTo(c.front());
    for (qsizetype i = 1; i < c.size() && remaining > 0; ++i) {
      const QLineF segment(c[i - 1], c[i]);
      const qreal length = segment.length();
      // Segments of no length take this branch too, so the division below always has a length
      // above 0.
      if (length <= remaining) {
        out.lineTo(c[i]);
        remaining -= length;
      } else {
        out.lineTo(segment.pointAt(remaining / length));
        remaining = 0;
      }
    }
  }
  return out;
}

// The callback is kept for the widget's life, so whatever it captures must live as long. It must
// not be empty, since calling an empty std::function throws.
PaintLayer::PaintLayer(const QString& key, Paint paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
  setObjectName(key);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Passes the whole widget area in its own coordinates, not just the part that needs repainting.
  paint_(p, rect());
}

}  // namespace vn::kit
