// Shared painting helpers of the kit.
#include "desktop/ui/kit/vn_paint.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include "shared/theme/color_lerp.h"

namespace vn::kit {

// Painter helpers shared by widgets: single-line text, rounded boxes, a dashed outline, a progress
// arc, colour arithmetic and a widget that paints through a callback. The drawing helpers save the
// painter and restore it, so their pens, brushes, fonts and hints do not leak into the caller's
// next drawing. Measuring and drawing text both take the font from the style, so their widths
// agree.
QSizeF measureText(const QString& text, const VnTextStyle& style) {
  const QFontMetricsF fm(style.font());
  return {fm.horizontalAdvance(text), style.lineHeightPixels()};
}

void drawText(QPainter& p, const QRectF& box, Qt::Alignment align, const QString& text, const VnTextStyle& style,
              bool elide) {
  const QFont font = style.font();
  const QFontMetricsF fm(font);
  const QString shown = elide ? fm.elidedText(text, Qt::ElideRight, box.width()) : text;
  p.save();
  p.setFont(font);
  p.setPen(style.color);
  p.drawText(box, static_cast<int>(align | Qt::TextSingleLine), shown);
  p.restore();
}

void drawDashedOutline(QPainter& p, const QRectF& area, const QColor& color, qreal dash, qreal gap) {
  constexpr qreal width = 1.5;
  QPainterPath outline;
  // A stroke is centred on its path, so the path is inset by half the pen to keep the line inside
  // the area.
  outline.addRoundedRect(area.adjusted(width / 2, width / 2, -width / 2, -width / 2), 12, 12);
  QPen pen(color, width);
  // Qt counts dash lengths in pen widths.
  pen.setDashPattern({dash / width, gap / width});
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
  if (border.isValid() && border.alpha() > 0 && borderWidth > 0) {
    // With radius 8 and a border of 2, the stroke runs 1 px inside at radius 7, so its outer edge
    // meets the fill's.
    const qreal h = borderWidth / 2;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border, borderWidth));
    p.drawRoundedRect(r.adjusted(h, h, -h, -h), std::max<qreal>(0, radius - h), std::max<qreal>(0, radius - h));
  }
  p.restore();
}

void drawProgressRing(QPainter& p, const QRectF& box, qreal stroke, const QColor& color, qreal phase) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
  const qreal h = stroke / 2;
  // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign turns the ring
  // clockwise: phase 0.25 gives -1440, a quarter turn.
  const int start = static_cast<int>(-phase * 360 * 16);
  p.drawArc(box.adjusted(h, h, -h, -h), start, 270 * 16);
  p.restore();
}

QColor mix(const QColor& a, const QColor& b, qreal t) { return theme::lerpColor(a, b, t); }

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

PaintLayer::PaintLayer(const QString& key, Paint paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {
  setObjectName(key);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paint_(p, rect());
}

}  // namespace vn::kit
