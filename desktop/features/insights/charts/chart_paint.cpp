// Chart drawing primitives.
#include "desktop/features/insights/charts/chart_paint.h"

#include "desktop/ui/kit/paint/vn_paint.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen::ChartPaint {

// Lays a chart label out once, with its font and measured size, so a painter can make room for it
// before `draw` places it by an anchor, and builds the pens, dots and line positions that go with
// it.
ChartLabel text(const QString& text, const theme::VnTextStyle& style, double scale) {
  theme::VnTextStyle scaled = style.withSize(style.size * scale);
  if (style.letterSpacing) scaled.letterSpacing = *style.letterSpacing * scale;
  const QFont font = scaled.font();
  const QFontMetricsF metrics(font);
  return {text, font, style.color, QSizeF(metrics.horizontalAdvance(text), scaled.lineHeightPixels())};
}

void draw(QPainter& p, const ChartLabel& label, QPointF at, double ax, double ay, double opacity) {
  if (opacity <= 0) return;
  // The anchor is a fraction of the label's own box: with ax 0.5, a label 40 wide at x = 100
  // starts at 80.
  const QRectF box(QPointF(at.x() - ax * label.size.width(), at.y() - ay * label.size.height()), label.size);
  p.save();
  // Multiplies the painter's own opacity, so 0.5 inside a painter at 0.4 draws at 0.2.
  if (opacity < 1) p.setOpacity(p.opacity() * opacity);
  p.setFont(label.font);
  p.setPen(label.color);
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, label.text);
  p.restore();
}

QPen hairline(const QColor& colour) {
  QPen pen(colour, kHairlineWidth);
  // Qt's default square cap would lengthen each end by half the pen width.
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

QPen line(const QColor& colour) { return QPen(colour, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void dot(QPainter& p, QPointF centre, const QColor& fill, const QColor& halo) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(halo);
  p.drawEllipse(centre, kDotHaloRadius, kDotHaloRadius);
  p.setBrush(fill);
  p.drawEllipse(centre, kDotRadius, kDotRadius);
  p.restore();
}

QPainterPath partial(const QPainterPath& path, double t) { return kit::partialPath(path, t); }

double labelGrowth(const theme::VnTextStyle& style, double scale) {
  return std::max(0.0, style.lineHeightPixels() * (scale - 1));
}

double crisp(double v) { return std::round(v) + 0.5; }

}  // namespace vn::insightsscreen::ChartPaint
