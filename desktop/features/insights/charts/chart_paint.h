// The drawing primitives every insights chart painter shares: one-line
// labels laid out at the text scale and drawn anchored and faded, the two
// stroke kinds, the end dot, the leading part of a path, and the rule that
// sharp 1-pixel lines sit on a whole pixel plus a half.
#pragma once

#include "shared/theme/text_style.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace vn::insightsscreen {

// A label laid out on one line without a width limit.
struct ChartLabel {
  QString text;
  QFont font;
  QColor color;
  QSizeF size;  // advance width by line-box height
};

namespace ChartPaint {

inline constexpr double kHairlineWidth = 1;
inline constexpr double kLineWidth = 1.5;
inline constexpr double kDotHaloRadius = 5;
inline constexpr double kDotRadius = 3;

// `text` in `style` with every size scaled by `scale`.
ChartLabel text(const QString& text, const theme::VnTextStyle& style, double scale);
// Draws `label` so that its point (ax × width, ay × height) lies on `at`. An
// opacity of 1 or more draws it directly, one between 0 and 1 through a
// layer of that opacity, one of 0 or less not at all.
void draw(QPainter& p, const ChartLabel& label, QPointF at, double ax = 0, double ay = 0, double opacity = 1);
QPen hairline(const QColor& colour);
// Width 1.5, round caps and joins.
QPen line(const QColor& colour);
// A filled circle of radius 5 in `halo` under one of radius 3 in `fill`.
void dot(QPainter& p, QPointF centre, const QColor& fill, const QColor& halo);
// The leading fraction `t` of `path` by length.
QPainterPath partial(const QPainterPath& path, double t);
// How much taller a line of `style` is at `scale` than as designed (0 for scales up
// to 1): the room a chart's label band grows by so its labels stay whole.
double labelGrowth(const theme::VnTextStyle& style, double scale);
// A 1-pixel line's position: rounded (halves away from zero) plus 0.5.
double crisp(double v);

}  // namespace ChartPaint

}  // namespace vn::insightsscreen
