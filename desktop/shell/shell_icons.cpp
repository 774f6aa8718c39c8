// Icon paths drawn on a 20-unit grid and scaled to the asked size.
#include "desktop/shell/shell_icons.h"

#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace vn::shell {

namespace {

// Builds each icon from paths and lines given in grid units and leaves the sizing to the painter's
// transform, so no drawing helper needs the real size. paintShellIcon sets the transform, pen and
// brush first, and the helpers that stroke rely on that state. Icons with a filled form pair an
// outer path with a cut: filled, the cut is subtracted; outlined, it is drawn as a second outline
// or replaced by plain lines.
constexpr qreal kGrid = 20;
// In grid units, so it scales with the icon: at size 40 the line is 3 pixels wide.
constexpr qreal kStroke = 1.5;

QPainterPath house() {
  QPainterPath outer;
  outer.moveTo(3, 9);
  outer.lineTo(10, 3);
  outer.lineTo(17, 9);
  outer.lineTo(17, 17);
  outer.lineTo(3, 17);
  outer.closeSubpath();
  return outer;
}

// Centred on the grid (8.5 + 3 / 2 = 10) and ending at y 17, on the house's floor line.
QPainterPath houseDoor() {
  QPainterPath door;
  door.addRect(8.5, 12, 3, 5);
  return door;
}

QPainterPath book() {
  QPainterPath p;
  p.addRoundedRect(4, 3, 12, 14, 1.5, 1.5);
  return p;
}

QPainterPath compass() {
  QPainterPath p;
  p.addEllipse(QPointF(10, 10), 7, 7);
  return p;
}

QPainterPath compassNeedle() {
  QPainterPath needle;
  needle.moveTo(12.8, 7.2);
  needle.lineTo(11, 11);
  needle.lineTo(7.2, 12.8);
  needle.lineTo(9, 9);
  needle.closeSubpath();
  return needle;
}

QPainterPath chartSquare() {
  QPainterPath p;
  p.addRoundedRect(3, 3, 14, 14, 2.5, 2.5);
  return p;
}

// The bars share a baseline at y 14 (10.5 + 3.5, 7.5 + 6.5, 5.5 + 8.5); keep y plus height equal
// when changing one.
QPainterPath chartBars() {
  QPainterPath bars;
  bars.addRect(6, 10.5, 1.6, 3.5);
  bars.addRect(9.2, 7.5, 1.6, 6.5);
  bars.addRect(12.4, 5.5, 1.6, 8.5);
  return bars;
}

QPainterPath gear() {
  QPainterPath p;
  constexpr int kTeeth = 8;
  for (int i = 0; i < 2 * kTeeth; ++i) {
    const qreal angle = i * std::numbers::pi / kTeeth;
    // Even points are tips and odd ones valleys. Point 0 lies at (17.5, 10); point 1, 22.5 degrees
    // on, at about (15.2, 12.1).
    const qreal r = i % 2 == 0 ? 7.5 : 5.6;
    const QPointF point(10 + r * std::cos(angle), 10 + r * std::sin(angle));
    if (i == 0) {
      p.moveTo(point);
    } else {
      p.lineTo(point);
    }
  }
  p.closeSubpath();
  return p;
}

QPainterPath gearHole() {
  QPainterPath hole;
  hole.addEllipse(QPointF(10, 10), 2.4, 2.4);
  return hole;
}

void strokeLines(QPainter& p, std::initializer_list<QLineF> lines) {
  for (const QLineF& line : lines) p.drawLine(line);
}

// Fills `shape` less `cut`, or outlines both.
void shape(QPainter& p, const QPainterPath& outer, const QPainterPath& cut, bool filled, const QColor& color) {
  if (filled) {
    // Subtracting leaves a real hole, so whatever lies behind the icon shows through the cut.
    QPainterPath solid = outer.subtracted(cut);
    p.fillPath(solid, color);
    return;
  }
  // Outlines take their colour from the painter's pen; `color` serves the fill alone.
  p.drawPath(outer);
  if (!cut.isEmpty()) p.drawPath(cut);
}

}  // namespace

void paintShellIcon(QPainter& p, ShellIcon icon, const QRectF& box, qreal size, const QColor& color, bool filled) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Translate before scaling, while offsets are still in the caller's units. For a 40 by 40 box at
  // the origin and size 24, the grid starts at (8, 8), and its centre lands on 8 + 10 * 1.2 = 20.
  p.translate(box.center() - QPointF(size / 2, size / 2));
  p.scale(size / kGrid, size / kGrid);
  p.setPen(QPen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Without this, drawPath and drawRect would fill the outlines with the caller's brush.
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case ShellIcon::home: shape(p, house(), houseDoor(), filled, color); break;
    case ShellIcon::library: {
      QPainterPath spine;
      spine.addRect(6.5, 3, 1.2, 14);
      if (filled) {
        shape(p, book(), spine, true, color);
      } else {
        p.drawPath(book());
        // A single stroke replaces the narrow spine rectangle, whose two outlined sides would run
        // together.
        strokeLines(p, {{7, 3.5, 7, 16.5}});
      }
      break;
    }
    case ShellIcon::discover: shape(p, compass(), compassNeedle(), filled, color); break;
    case ShellIcon::insights:
      if (filled) {
        shape(p, chartSquare(), chartBars(), true, color);
      } else {
        p.drawPath(chartSquare());
        // Each line runs down the middle of its bar: 6 + 1.6 / 2 = 6.8, then 10 and 13.2.
        strokeLines(p, {{6.8, 11, 6.8, 14}, {10, 8, 10, 14}, {13.2, 6, 13.2, 14}});
      }
      break;
    case ShellIcon::settings: shape(p, gear(), gearHole(), filled, color); break;
    // From here on the icons have one form, and `filled` changes nothing.
    case ShellIcon::sidebar: {
      QPainterPath frame;
      frame.addRoundedRect(3, 4, 14, 12, 2, 2);
      p.drawPath(frame);
      strokeLines(p, {{8, 4.5, 8, 15.5}});
      break;
    }
    case ShellIcon::plus: strokeLines(p, {{10, 4, 10, 16}, {4, 10, 16, 10}}); break;
    case ShellIcon::chevronsUpDown:
      strokeLines(p, {{6.5, 8, 10, 4.5}, {10, 4.5, 13.5, 8}, {6.5, 12, 10, 15.5}, {10, 15.5, 13.5, 12}});
      break;
    case ShellIcon::upload:
      strokeLines(p, {{10, 3.5, 10, 13}, {6, 7.5, 10, 3.5}, {10, 3.5, 14, 7.5}, {3.5, 13, 3.5, 16.5},
                      {3.5, 16.5, 16.5, 16.5}, {16.5, 16.5, 16.5, 13}});
      break;
    case ShellIcon::minimize: strokeLines(p, {{5, 10, 15, 10}}); break;
    case ShellIcon::maximize: p.drawRect(QRectF(5, 5, 10, 10)); break;
    case ShellIcon::restore:
      p.drawRect(QRectF(5, 7, 8, 8));
      // Traces the visible edges of a second 8-unit square, shifted by 2 right and 2 up behind the
      // first.
      strokeLines(p, {{7, 7, 7, 5}, {7, 5, 15, 5}, {15, 5, 15, 13}, {15, 13, 13, 13}});
      break;
    case ShellIcon::close: strokeLines(p, {{5, 5, 15, 15}, {15, 5, 5, 15}}); break;
  }
  p.restore();
}

}  // namespace vn::shell
