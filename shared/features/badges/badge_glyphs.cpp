// The badge shapes as painter paths in a unit square, scaled into the box.
#include "shared/features/badges/badge_glyphs.h"

#include <QTransform>

#include <cmath>
#include <numbers>

namespace vn::badges {

namespace {

// Draws in a 24-unit square, as icon sets do, then fits it into `box`.
QPainterPath fitted(const QPainterPath& unit, const QRectF& box) {
  // The shorter side sets the scale, so a glyph keeps its proportions and is centred along the
  // longer side. In a 48 by 24 box at the origin the side is 24 and the drawing starts at x = 12.
  const qreal side = std::min(box.width(), box.height());
  QTransform t;
  // QTransform applies the later call to the points first, so they are scaled and then moved. With
  // the two calls swapped, the offset would be scaled as well.
  t.translate(box.center().x() - side / 2, box.center().y() - side / 2);
  t.scale(side / 24.0, side / 24.0);
  return t.map(unit);
}

QPainterPath flame() {
  QPainterPath p;
  p.moveTo(12, 1.5);
  p.cubicTo(13.5, 6, 19.5, 9, 19.5, 15);
  p.cubicTo(19.5, 19.5, 16, 22.5, 12, 22.5);
  p.cubicTo(8, 22.5, 4.5, 19.5, 4.5, 15.5);
  p.cubicTo(4.5, 12, 6.5, 10, 8, 8.5);
  p.cubicTo(8, 11, 9, 12.5, 10.5, 13);
  p.cubicTo(10, 9, 11, 5, 12, 1.5);
  p.closeSubpath();
  return p;
}

QPainterPath book() {
  QPainterPath p;
  p.addRoundedRect(QRectF(3, 3.5, 8.2, 17), 1.2, 1.2);
  p.addRoundedRect(QRectF(12.8, 3.5, 8.2, 17), 1.2, 1.2);
  return p;
}

QPainterPath quote() {
  QPainterPath p;
  for (qreal x : {3.0, 13.0}) {
    p.addEllipse(QRectF(x, 9, 8, 8));
    QPainterPath tail;
    tail.moveTo(x + 0.5, 13);
    tail.cubicTo(x + 0.5, 8, x + 3, 5, x + 7, 4);
    tail.lineTo(x + 7.5, 5.5);
    tail.cubicTo(x + 5, 6.5, x + 4, 9, x + 4, 13);
    tail.closeSubpath();
    // Merged rather than added: under the default odd-even fill, the overlap of dot and tail would
    // turn into a hole.
    p = p.united(tail);
  }
  return p;
}

QPainterPath headphones() {
  QPainterPath band;
  band.moveTo(3, 15);
  // Qt counts angles counter-clockwise, so -180 runs over the top from left to right and the inner
  // arc comes back with +180. The radii 9 and 7 leave a band 2 units thick.
  band.arcTo(QRectF(3, 3, 18, 18), 180, -180);
  band.lineTo(19, 15);
  band.arcTo(QRectF(5, 5, 14, 14), 0, 180);
  band.closeSubpath();
  QPainterPath cups;
  cups.addRoundedRect(QRectF(2.5, 13, 5, 8.5), 1.5, 1.5);
  cups.addRoundedRect(QRectF(16.5, 13, 5, 8.5), 1.5, 1.5);
  return band.united(cups);
}

QPainterPath scope() {
  QPainterPath p;
  // Odd-even filling makes rings of the nested discs: 10 to 7.5 is filled, 7.5 to 5 empty, 5 to
  // 2.5 filled, and the centre, inside four circles, empty.
  p.setFillRule(Qt::OddEvenFill);
  p.addEllipse(QPointF(12, 12), 10, 10);
  p.addEllipse(QPointF(12, 12), 7.5, 7.5);
  p.addEllipse(QPointF(12, 12), 5, 5);
  p.addEllipse(QPointF(12, 12), 2.5, 2.5);
  return p;
}

QPainterPath star() {
  QPainterPath p;
  for (int i = 0; i < 10; ++i) {
    // Even corners are tips and odd ones notches, 36 degrees apart. Starting at -90 degrees puts
    // the first tip on top, at (12, 2.1).
    const qreal r = i % 2 == 0 ? 10.5 : 4.4;
    const qreal a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    const QPointF pt(12 + r * std::cos(a), 12.6 + r * std::sin(a));
    if (i == 0) {
      p.moveTo(pt);
    } else {
      p.lineTo(pt);
    }
  }
  p.closeSubpath();
  return p;
}

}  // namespace

// Fills the whole box from (0, 0) and stretches with it, unlike the glyphs; it is regular only
// when the width is about 0.866 of the height.
QPainterPath hexagonPath(const QSizeF& box) {
  const qreal w = box.width();
  const qreal h = box.height();
  QPainterPath p;
  p.moveTo(w / 2, 0);
  p.lineTo(w, h / 4);
  p.lineTo(w, 3 * h / 4);
  p.lineTo(w / 2, h);
  p.lineTo(0, 3 * h / 4);
  p.lineTo(0, h / 4);
  p.closeSubpath();
  return p;
}

QPainterPath categoryGlyph(BadgeCategory category, const QRectF& box) {
  switch (category) {
    case BadgeCategory::streak: return fitted(flame(), box);
    case BadgeCategory::books: return fitted(book(), box);
    case BadgeCategory::words: return fitted(quote(), box);
    case BadgeCategory::hours: return fitted(headphones(), box);
    case BadgeCategory::focus: return fitted(scope(), box);
    case BadgeCategory::special: return fitted(star(), box);
  }
  // Reached only by a value outside the listed categories, which gives an empty path.
  return {};
}

QPainterPath padlockGlyph(const QRectF& box) {
  QPainterPath shackle;
  shackle.moveTo(7, 11);
  shackle.lineTo(7, 7.5);
  shackle.arcTo(QRectF(7, 2.5, 10, 10), 180, -180);
  shackle.lineTo(17, 11);
  shackle.lineTo(14.6, 11);
  shackle.lineTo(14.6, 7.5);
  shackle.arcTo(QRectF(9.4, 4.9, 5.2, 5.2), 0, 180);
  shackle.lineTo(9.4, 11);
  shackle.closeSubpath();
  QPainterPath body;
  // The body starts at 10.5 while the shackle's legs end at 11, so the union joins them without a
  // gap.
  body.addRoundedRect(QRectF(4.5, 10.5, 15, 11), 2, 2);
  return fitted(shackle.united(body), box);
}

}  // namespace vn::badges
