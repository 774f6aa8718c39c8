// Icon glyphs drawn with the Windows icon fonts where present, else a packaged
// symbol font; the few that no font here has are drawn by hand.
#include "desktop/ui/kit/paint/vn_icon.h"

#include "desktop/ui/kit/paint/vn_drawn_icons.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QStringList>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vn::kit {

namespace {

// Draws one icon in a box, choosing between three sources in a fixed order. paintIcon first offers
// the code point to paintSkip, then asks the icon fonts, and turns to drawnFor's table of
// hand-drawn shapes only when the fonts lack the glyph. The shape painters get a square of the
// icon's size and place strokes and fills as shares of its side, so they scale with it; strokeOf
// keeps their lines at least 1.2 wide. They leave pen and brush changed, and paintIcon's save and
// restore around them keeps that from the caller.
QPen strokeOf(const QColor& color, qreal side, qreal share) {
  QPen pen(color, std::max<qreal>(1.2, side * share));
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

// The arc is the top half of a box 0.4 by 0.6 of the side, so it ends at the box's middle height,
// 0.38 down. Two straight legs carry it on to the body's top at 0.45.
void paintPadlock(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  const QRectF body(square.left() + side * 0.18, square.top() + side * 0.45, side * 0.64, side * 0.5);
  p.setPen(strokeOf(color, side, 0.11));
  p.setBrush(Qt::NoBrush);
  const QRectF shackle(square.left() + side * 0.3, square.top() + side * 0.08, side * 0.4, side * 0.6);
  p.drawArc(shackle, 0, 180 * 16);
  p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
  p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), body.top()));
  // The body is filled without a pen, so it keeps its exact size; the shackle's wide stroke would
  // otherwise thicken it.
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawRoundedRect(body, side * 0.08, side * 0.08);
}

// One closed outline with the tab on the left: the top edge runs 0.32 of the side, slopes down by
// 0.12 and goes on to the right edge. The line across at 0.26 below the tab's top marks the front
// flap.
void paintFolder(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  p.setPen(strokeOf(color, side, 0.09));
  p.setBrush(Qt::NoBrush);
  const qreal l = square.left() + side * 0.08, r = square.right() - side * 0.08;
  const qreal t = square.top() + side * 0.2, b = square.bottom() - side * 0.16;
  QPainterPath outline;
  outline.moveTo(l, b);
  outline.lineTo(l, t);
  outline.lineTo(l + side * 0.32, t);
  outline.lineTo(l + side * 0.42, t + side * 0.12);
  outline.lineTo(r, t + side * 0.12);
  outline.lineTo(r, b);
  outline.closeSubpath();
  p.drawPath(outline);
  p.drawLine(QPointF(l, t + side * 0.26), QPointF(r, t + side * 0.26));
}

void paintBin(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  p.setPen(strokeOf(color, side, 0.09));
  p.setBrush(Qt::NoBrush);
  const qreal top = square.top() + side * 0.24;
  p.drawLine(QPointF(square.left() + side * 0.14, top), QPointF(square.right() - side * 0.14, top));
  p.drawLine(QPointF(square.left() + side * 0.38, square.top() + side * 0.1),
             QPointF(square.right() - side * 0.38, square.top() + side * 0.1));
  // The body stays an open path because the lid line already closes it at the top. It narrows from
  // 0.22 in from each edge at the lid to 0.28 at the foot.
  QPainterPath body;
  body.moveTo(square.left() + side * 0.22, top);
  body.lineTo(square.left() + side * 0.28, square.bottom() - side * 0.08);
  body.lineTo(square.right() - side * 0.28, square.bottom() - side * 0.08);
  body.lineTo(square.right() - side * 0.22, top);
  p.drawPath(body);
  for (const qreal x : {0.42, 0.58}) {
    p.drawLine(QPointF(square.left() + side * x, top + side * 0.16), QPointF(square.left() + side * x, square.bottom() - side * 0.22));
  }
}

void paintPause(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  // Left edges of the two bars. With a width of 0.18 they cover 0.24 to 0.42 and 0.58 to 0.76,
  // which leaves the same margin on both sides.
  for (const qreal x : {0.24, 0.58}) {
    p.drawRoundedRect(QRectF(square.left() + side * x, square.top() + side * 0.16, side * 0.18, side * 0.68),
                      side * 0.05, side * 0.05);
  }
}

void paintCompass(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  p.setPen(strokeOf(color, side, 0.08));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(square.adjusted(side * 0.08, side * 0.08, -side * 0.08, -side * 0.08));
  const QPointF c = square.center();
  QPainterPath needle;
  // A slim rhombus on the rising diagonal: its tips lie 0.2 of the side from the centre on both
  // axes, its waist corners only 0.07 away on the other diagonal.
  needle.moveTo(c.x() + side * 0.2, c.y() - side * 0.2);
  needle.lineTo(c.x() + side * 0.07, c.y() + side * 0.07);
  needle.lineTo(c.x() - side * 0.2, c.y() + side * 0.2);
  needle.lineTo(c.x() - side * 0.07, c.y() - side * 0.07);
  needle.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(needle);
}

// A ring with a short stroke and a dot inside, at shares of its side: "!" or "i".
void paintCircledMark(QPainter& p, const QRectF& square, const QColor& color, qreal strokeFrom, qreal strokeTo, qreal dotAt) {
  const qreal side = square.width();
  p.setPen(strokeOf(color, side, 0.08));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(square.adjusted(side * 0.08, side * 0.08, -side * 0.08, -side * 0.08));
  const qreal x = square.center().x();
  // The inner stroke is a little heavier than the ring, 0.1 against 0.08 of the side.
  p.setPen(strokeOf(color, side, 0.1));
  p.drawLine(QPointF(x, square.top() + side * strokeFrom), QPointF(x, square.top() + side * strokeTo));
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QPointF(x, square.top() + side * dotAt), side * 0.06, side * 0.06);
}

// Stroke above, dot below: the line runs from 0.28 to 0.56 of the height and the dot sits at 0.72.
void paintCircledExclamation(QPainter& p, const QRectF& square, const QColor& color) {
  paintCircledMark(p, square, color, 0.28, 0.56, 0.72);
}

// The same mark turned over: the dot sits at 0.3 and the stroke below it runs from 0.46 to 0.72.
void paintCircledInfo(QPainter& p, const QRectF& square, const QColor& color) { paintCircledMark(p, square, color, 0.46, 0.72, 0.3); }

void paintBarChart(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  // The bars stand on this line and grow upwards, so each top is the bottom less the bar's height:
  // the tallest, 0.7, reaches from 0.88 up to 0.18.
  const qreal bottom = square.bottom() - side * 0.12;
  const qreal bars[][2] = {{0.14, 0.42}, {0.42, 0.7}, {0.7, 0.28}};  // left edge, height
  for (const auto& bar : bars) {
    p.drawRoundedRect(QRectF(square.left() + side * bar[0], bottom - side * bar[1], side * 0.16, side * bar[1]), side * 0.04,
                      side * 0.04);
  }
}

void paintTable(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  p.setPen(strokeOf(color, side, 0.08));
  p.setBrush(Qt::NoBrush);
  const QRectF frame = square.adjusted(side * 0.12, side * 0.18, -side * 0.12, -side * 0.18);
  p.drawRoundedRect(frame, side * 0.06, side * 0.06);
  for (const qreal y : {1.0 / 3.0, 2.0 / 3.0}) {
    const qreal at = frame.top() + frame.height() * y;
    p.drawLine(QPointF(frame.left(), at), QPointF(frame.right(), at));
  }
  // The column line stands left of the middle, which makes the first column the narrower one.
  const qreal x = frame.left() + frame.width() * 0.38;
  p.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
}

// A shield with a rounded top and a point at the bottom.
void paintShield(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  p.setPen(strokeOf(color, side, 0.09));
  p.setBrush(Qt::NoBrush);
  const qreal l = square.left() + side * 0.2, r = square.right() - side * 0.2, c = square.center().x();
  const qreal t = square.top() + side * 0.1, b = square.bottom() - side * 0.08;
  QPainterPath outline;
  // Traced clockwise from the top middle down to the point and back up. The left half repeats the
  // right half's numbers in reverse order, so a change to one side needs the same change on the
  // other.
  outline.moveTo(c, t);
  outline.quadTo(QPointF(c + side * 0.16, t + side * 0.12), QPointF(r, t + side * 0.12));
  outline.lineTo(r, square.top() + side * 0.44);
  outline.quadTo(QPointF(r, square.top() + side * 0.74), QPointF(c, b));
  outline.quadTo(QPointF(l, square.top() + side * 0.74), QPointF(l, square.top() + side * 0.44));
  outline.lineTo(l, t + side * 0.12);
  outline.quadTo(QPointF(c - side * 0.16, t + side * 0.12), QPointF(c, t));
  p.drawPath(outline);
}

// Three arcs over a dot, opening upwards.
void paintWifiFan(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  p.setPen(strokeOf(color, side, 0.09));
  p.setBrush(Qt::NoBrush);
  // Common centre of the arcs and the dot, 0.82 down the square; the widest arc, of radius 0.64,
  // therefore peaks at 0.18.
  const QPointF base(square.center().x(), square.bottom() - side * 0.18);
  for (const qreal radius : {0.2, 0.42, 0.64}) {
    const qreal rr = side * radius;
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: this
    // starts at 45 degrees and spans 90, a quarter circle centred on straight up.
    p.drawArc(QRectF(base.x() - rr, base.y() - rr, 2 * rr, 2 * rr), 45 * 16, 90 * 16);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(base, side * 0.07, side * 0.07);
}

void paintWifiOff(QPainter& p, const QRectF& square, const QColor& color) {
  paintWifiFan(p, square, color);
  const qreal side = square.width();
  // The fan ends with the pen switched off for its dot, so the strike needs a pen again or it
  // would not show.
  p.setPen(strokeOf(color, side, 0.09));
  p.drawLine(QPointF(square.left() + side * 0.14, square.top() + side * 0.14),
             QPointF(square.right() - side * 0.14, square.bottom() - side * 0.14));
}

// Two interlocked rounded links, slanted.
void paintLink(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  p.setPen(strokeOf(color, side, 0.09));
  p.setBrush(Qt::NoBrush);
  // The turned coordinates apply to the two links alone. From here on the origin is the square's
  // centre and x runs up the rising diagonal.
  p.save();
  p.translate(square.center());
  p.rotate(-45);
  const QSizeF piece(side * 0.46, side * 0.3);
  // The links reach from -0.4 to 0.06 and from -0.06 to 0.4 of the side, so they overlap by 0.12
  // in the middle. A corner radius of half the height gives them round ends.
  p.drawRoundedRect(QRectF(QPointF(-side * 0.4, -piece.height() / 2), piece), piece.height() / 2, piece.height() / 2);
  p.drawRoundedRect(QRectF(QPointF(side * 0.4 - piece.width(), -piece.height() / 2), piece), piece.height() / 2,
                    piece.height() / 2);
  p.restore();
}

// Two overlapping sheets, the front one whole.
void paintCopy(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  p.setPen(strokeOf(color, side, 0.08));
  p.setBrush(Qt::NoBrush);
  const QRectF back(square.left() + side * 0.14, square.top() + side * 0.12, side * 0.5, side * 0.56);
  const QRectF front = back.translated(side * 0.22, side * 0.2);
  QPainterPath behind;
  behind.addRoundedRect(back, side * 0.08, side * 0.08);
  QPainterPath ahead;
  // Nothing is filled here, so painting the front sheet last would not hide the back one. The back
  // sheet's path is cut instead, by the front sheet grown by 0.06 of the side on each edge.
  ahead.addRoundedRect(front.adjusted(-side * 0.06, -side * 0.06, side * 0.06, side * 0.06), side * 0.1, side * 0.1);
  p.drawPath(behind.subtracted(ahead));
  p.drawRoundedRect(front, side * 0.08, side * 0.08);
}

// Two arrows chasing each other round a circle.
void paintRefresh(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  p.setPen(strokeOf(color, side, 0.09));
  p.setBrush(Qt::NoBrush);
  const QRectF ring = square.adjusted(side * 0.18, side * 0.18, -side * 0.18, -side * 0.18);
  // Two arcs of 140 degrees, from 20 to 160 and from 200 to 340, which leave gaps of 40 degrees at
  // the left and right.
  p.drawArc(ring, 20 * 16, 140 * 16);
  p.drawArc(ring, 200 * 16, 140 * 16);
  const qreal rr = ring.width() / 2;
  const QPointF c = ring.center();
  // Where the two arcs end, as both run counter-clockwise; the arrow tips sit there. These angles
  // must follow any change to the arcs above.
  for (const qreal degrees : {160.0, 340.0}) {
    const qreal a = qDegreesToRadians(degrees);
    // Sine is subtracted because y grows downwards on screen while the angles count
    // counter-clockwise.
    const QPointF tip(c.x() + rr * std::cos(a), c.y() - rr * std::sin(a));
    // A quarter turn back from the radius points along the arc to where it came from, so the barbs
    // trail behind the tip. At 160 degrees this is 70, up and to the right.
    const qreal back = a - qDegreesToRadians(90.0);
    const QPointF along(std::cos(back) * side * 0.14, -std::sin(back) * side * 0.14);
    const QPointF outward(std::cos(a) * side * 0.1, -std::sin(a) * side * 0.1);
    p.drawLine(tip, tip + along + outward);
    p.drawLine(tip, tip + along - outward);
  }
}

// Four corner brackets.
void paintFullScreen(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  p.setPen(strokeOf(color, side, 0.09));
  const QRectF f = square.adjusted(side * 0.16, side * 0.16, -side * 0.16, -side * 0.16);
  const qreal arm = side * 0.22;
  const QPointF corners[4] = {f.topLeft(), f.topRight(), f.bottomRight(), f.bottomLeft()};
  // Signs that point each arm inwards, in the same order as the corners: from the top right
  // corner, -1 and 1 lead left and down.
  const int dx[4] = {1, -1, -1, 1}, dy[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    p.drawLine(corners[i], corners[i] + QPointF(dx[i] * arm, 0));
    p.drawLine(corners[i], corners[i] + QPointF(0, dy[i] * arm));
  }
}

// A point of the unit square (0..1 on each side) placed in `square`.
QPointF unitAt(const QRectF& square, qreal x, qreal y) {
  // Nothing is clamped, so a coordinate past 1 lands outside the square; the person's shoulders
  // use 1.1 that way.
  return {square.left() + square.width() * x, square.top() + square.height() * y};
}

// A bell's dome and rim; the clapper is drawn apart.
QPainterPath bellPath(const QRectF& s) {
  QPainterPath bell;
  // Starts at the rim's left end, crosses to the right and goes over the dome back to the start.
  // The curves mirror each other about x = 0.5, so control points have to be changed in pairs.
  bell.moveTo(unitAt(s, 0.14, 0.74));
  bell.lineTo(unitAt(s, 0.86, 0.74));
  bell.cubicTo(unitAt(s, 0.76, 0.64), unitAt(s, 0.76, 0.5), unitAt(s, 0.76, 0.42));
  bell.cubicTo(unitAt(s, 0.76, 0.22), unitAt(s, 0.64, 0.12), unitAt(s, 0.5, 0.12));
  bell.cubicTo(unitAt(s, 0.36, 0.12), unitAt(s, 0.24, 0.22), unitAt(s, 0.24, 0.42));
  bell.cubicTo(unitAt(s, 0.24, 0.5), unitAt(s, 0.24, 0.64), unitAt(s, 0.14, 0.74));
  bell.closeSubpath();
  return bell;
}

void paintBellShape(QPainter& p, const QRectF& square, const QColor& color, bool filled) {
  const qreal side = square.width();
  p.setPen(strokeOf(color, side, 0.09));
  // The brush is set in both cases, since one left over from earlier painting would fill the
  // outline bell.
  p.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
  p.drawPath(bellPath(square));
  p.drawLine(unitAt(square, 0.42, 0.86), unitAt(square, 0.58, 0.86));
}

void paintBell(QPainter& p, const QRectF& square, const QColor& color) { paintBellShape(p, square, color, false); }
void paintBellFilled(QPainter& p, const QRectF& square, const QColor& color) { paintBellShape(p, square, color, true); }

// An eight-pointed medal on two ribbon tails.
void paintRosette(QPainter& p, const QRectF& square, const QColor& color) {
  const qreal side = square.width();
  p.setPen(strokeOf(color, side, 0.09));
  p.setBrush(Qt::NoBrush);
  // A square of 0.56 of the side: starPath takes its radius from the width, here 0.28, and its
  // centre from the box.
  const QRectF medal(unitAt(square, 0.22, 0.06), unitAt(square, 0.78, 0.62));
  p.drawPath(starPath(medal, 8, 0.78));
  p.drawLine(unitAt(square, 0.36, 0.58), unitAt(square, 0.28, 0.94));
  p.drawLine(unitAt(square, 0.64, 0.58), unitAt(square, 0.72, 0.94));
}

// A head and shoulders inside a ring; the solid one is a disc with the
// person cut out of it.
void paintPersonCircleShape(QPainter& p, const QRectF& square, const QColor& color, bool filled) {
  const qreal side = square.width();
  const QRectF ring = square.adjusted(side * 0.08, side * 0.08, -side * 0.08, -side * 0.08);
  QPainterPath disc;
  disc.addEllipse(ring);
  QPainterPath person;
  person.addEllipse(QRectF(unitAt(square, 0.36, 0.24), unitAt(square, 0.64, 0.52)));
  QPainterPath shoulders;
  shoulders.addEllipse(QRectF(unitAt(square, 0.2, 0.6), unitAt(square, 0.8, 1.1)));
  // The shoulders are an ellipse that runs below the square, to 1.1, and only its part inside the
  // disc is kept. The head ends at 0.52 and the shoulders begin at 0.6, so the two stay apart.
  person = person.united(shoulders.intersected(disc));
  if (filled) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The person is a hole in the path, not a shape painted over it, so whatever lies behind the
    // icon shows through.
    p.drawPath(disc.subtracted(person));
    return;
  }
  p.setPen(strokeOf(color, side, 0.08));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(ring);
  p.drawPath(person);
}

void paintPersonCircle(QPainter& p, const QRectF& square, const QColor& color) {
  paintPersonCircleShape(p, square, color, false);
}
void paintPersonCircleFilled(QPainter& p, const QRectF& square, const QColor& color) {
  paintPersonCircleShape(p, square, color, true);
}

// A ring open at the top with an arrowhead there, turning clockwise (ahead)
// or counter-clockwise (back), and the seconds inside it.
bool paintSkip(QPainter& p, VnIcon icon, const QRectF& square, const QColor& color) {
  const char32_t cp = icon.codePoint;
  // Both ends are left out, so only 1 to 99 seconds count: the base plus 15 is a skip of 15, while
  // the base itself and the base plus 100 are not skips.
  const bool back = cp > icons::kSkipBackBase && cp < icons::kSkipBackBase + 100;
  const bool ahead = cp > icons::kSkipForwardBase && cp < icons::kSkipForwardBase + 100;
  // Returns before the painter is touched, so paintIcon can go on to the font with its state as it
  // was.
  if (!back && !ahead) return false;
  const int seconds = static_cast<int>(cp - (back ? icons::kSkipBackBase : icons::kSkipForwardBase));
  p.setRenderHint(QPainter::Antialiasing);
  const qreal side = square.width();
  const QRectF ring = square.adjusted(side * 0.1, side * 0.12, -side * 0.1, -side * 0.08);
  p.setPen(strokeOf(color, side, 0.075));
  p.setBrush(Qt::NoBrush);
  // Both directions start at twelve o'clock and cover three quarters. Going back, the negative
  // span runs clockwise and leaves the upper left quarter open; going ahead, the upper right one.
  p.drawArc(ring, 90 * 16, (back ? -270 : 270) * 16);
  const QPointF top(ring.center().x(), ring.top());
  const qreal head = side * 0.15;
  const qreal dir = back ? -1 : 1;
  QPainterPath arrow;
  // The tip points into the open quarter, left for back and right for ahead, and the flat base
  // stands across the ring's end at the top.
  arrow.moveTo(top + QPointF(dir * head, 0));
  arrow.lineTo(top + QPointF(0, -head * 0.8));
  arrow.lineTo(top + QPointF(0, head * 0.8));
  arrow.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(arrow);
  QFont f(QStringLiteral("Inter"));
  // The digits take about a third of the side: a 24 pixel icon gives 8.16, so 8 pixels. The lower
  // bound of 1 matters for tiny icons, as Qt takes only pixel sizes above 0.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(side * 0.34))));
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(color);
  p.drawText(ring.adjusted(0, side * 0.02, 0, 0), Qt::AlignCenter, QString::number(seconds));
  return true;
}

// The glyph drawn by hand for `icon`, when there is one.
using Drawn = void (*)(QPainter&, const QRectF&, const QColor&);
// Asked only after the fonts have failed, so a shape here does not replace a glyph they have. A
// new drawing needs a painter of this signature and a case of its own; two cases with one value do
// not compile. Code points without a case, 0 among them, give null.
Drawn drawnFor(VnIcon icon) {
  switch (icon.codePoint) {
    case 0x1F512: return paintPadlock;
    case 0x1F4C1:
    case 0x1F5C0: return paintFolder;
    case 0x2421:
    case 0x1F5D1: return paintBin;
    case 0x23F8: return paintPause;
    case 0x2316: return paintCompass;
    case 0x2757: return paintCircledExclamation;
    case 0x24D8: return paintCircledInfo;
    case 0x1F4CA: return paintBarChart;
    case 0x1F5C2: return paintTable;
    case 0x1F6E1: return paintShield;
    case 0x1F6DC: return paintWifiFan;
    case 0xF0A01: return paintWifiOff;
    case 0x1F517: return paintLink;
    case 0x1F5D0: return paintCopy;
    case 0x1F504: return paintRefresh;
    case 0x26F6: return paintFullScreen;
    case icons::bell.codePoint: return paintBell;
    case icons::bellFilled.codePoint: return paintBellFilled;
    case icons::rosette.codePoint: return paintRosette;
    case icons::personCircle.codePoint: return paintPersonCircle;
    case icons::personCircleFilled.codePoint: return paintPersonCircleFilled;
    default: return nullptr;
  }
}

// The families are listed in order of preference. The size is rounded to whole pixels and held at
// 1 or more, so 0.4 becomes 1 and 15.6 becomes 16.
QFont iconFont(qreal size) {
  QFont f;
  f.setFamilies({QStringLiteral("Segoe Fluent Icons"), QStringLiteral("Segoe MDL2 Assets"),
                 QStringLiteral("DejaVu Sans")});
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  return f;
}

}  // namespace

// Walks twice `points` corners, outer and inner by turns. Only the box's width sets the radius;
// its height merely shifts the centre. With `points` at 0 the loop never runs and the path stays
// empty.
QPainterPath starPath(const QRectF& box, int points, qreal inner) {
  QPainterPath path;
  const QPointF c = box.center();
  const qreal r = box.width() / 2;
  for (int i = 0; i < points * 2; ++i) {
    // Starts at minus a quarter turn, which is straight up as y grows downwards. Eight points make
    // 16 corners, 22.5 degrees apart.
    const qreal angle = -std::numbers::pi / 2 + i * std::numbers::pi / points;
    const qreal radius = i % 2 == 0 ? r : r * inner;
    const QPointF p(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
    if (i == 0) path.moveTo(p); else path.lineTo(p);
  }
  path.closeSubpath();
  return path;
}

// Looks at the fonts alone: paintIcon can still draw an icon that gets false here, by hand. The 16
// pixels only serve to build a font to ask.
bool iconInFont(VnIcon icon) { return QFontMetricsF(iconFont(16)).inFontUcs4(static_cast<uint>(icon.codePoint)); }

void paintIcon(QPainter& p, VnIcon icon, const QRectF& box, qreal size, const QColor& color) {
  if (icon.isNull()) return;
  const QFont f = iconFont(size);
  // Each way out below has to restore once, or the caller's painter keeps the icon's font, pen and
  // brush.
  p.save();
  // The numbered skip arrows are the kit's own, whatever the fonts claim.
  if (paintSkip(p, icon, QRectF(box.center().x() - size / 2, box.center().y() - size / 2, size, size), color)) {
    p.restore();
    return;
  }
  // Checked before drawing because drawText does not report a missing glyph.
  if (!QFontMetricsF(f).inFontUcs4(static_cast<uint>(icon.codePoint))) {
    // No font has it: a drawn one, else nothing, never the missing-glyph box.
    if (const Drawn drawn = drawnFor(icon)) {
      p.setRenderHint(QPainter::Antialiasing);
      // Hand-drawn shapes get a square of `size` about the box's centre, whatever the box's own
      // shape, to match the centred glyph below.
      drawn(p, QRectF(box.center().x() - size / 2, box.center().y() - size / 2, size, size), color);
    }
    p.restore();
    return;
  }
  p.setFont(f);
  p.setPen(color);
  const char32_t cp = icon.codePoint;
  // Built from the full 32-bit code point, since many icons lie above 0xFFFF and do not fit a
  // single QChar.
  p.drawText(box, Qt::AlignCenter, QString::fromUcs4(&cp, 1));
  p.restore();
}

}  // namespace vn::kit
