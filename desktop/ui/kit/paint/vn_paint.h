// Painting helpers the kit's controls share: styled single-line text, pills,
// the busy ring and colour mixing.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

#include "shared/theme/text_style.h"

namespace vn::kit {

using theme::VnTextStyle;

// Width and line-box height of `text` on one line in `style`.
QSizeF measureText(const QString& text, const VnTextStyle& style);
// One line of `text` in `style` inside `box`, cut with "…" when too wide.
void drawText(QPainter& p, const QRectF& box, Qt::Alignment align, const QString& text, const VnTextStyle& style,
              bool elide = true);
// A rounded rectangle filled and optionally outlined with a 1-px border inside its edge.
void drawBox(QPainter& p, const QRectF& r, qreal radius, const QColor& fill, const QColor& border = {},
             qreal borderWidth = 1);
// A dashed 1.5-px outline of `area` with corners of radius 12: `dash` pixels
// drawn, `gap` pixels left out.
void drawDashedOutline(QPainter& p, const QRectF& area, const QColor& color, qreal dash, qreal gap);
// The indeterminate progress ring: an arc of the circle at `phase` (0..1 of a turn).
void drawProgressRing(QPainter& p, const QRectF& box, qreal stroke, const QColor& color, qreal phase);
// `a` mixed towards `b` by t.
QColor mix(const QColor& a, const QColor& b, qreal t);
// `c` with its alpha replaced by `alpha` (0..1).
QColor withAlpha(const QColor& c, qreal alpha);
// `c` drawn at `opacity` (its alpha multiplied).
QColor faded(const QColor& c, qreal opacity);

// A rectangle with a radius of its own at each corner; each radius is kept
// within half the rectangle's shorter side.
QPainterPath roundedRectPath(const QRectF& r, qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft);
// The leading fraction `t` of `path` by length, contour by contour, each
// piece a sub-path of its own; t at least 1 gives the path itself, t at most
// 0 an empty path. Curves are measured and cut as their flattened lines.
QPainterPath partialPath(const QPainterPath& path, qreal t);

// A keyed child that draws one layer of its parent and lets the pointer through.
class PaintLayer final : public QWidget {
 public:
  using Paint = std::function<void(QPainter&, const QRectF&)>;
  PaintLayer(const QString& key, Paint paint, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Paint paint_;
};

}  // namespace vn::kit
