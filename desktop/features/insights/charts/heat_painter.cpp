// Heatmap and swatch painting.
#include "desktop/features/insights/charts/heat_painter.h"

#include "desktop/features/insights/charts/chart_paint.h"
#include "desktop/features/insights/insights_copy.h"
#include "desktop/ui/kit/paint/vn_paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

// Lays out a grid of hours across and weekdays down, and paints it with its labels, its entrance
// wave and the hovered outline. forWidth() fits the columns to the available width, and cell() and
// indexAt() then convert between a row-by-row index and a place on screen, so painting and hit
// testing agree as long as they use the same geometry. The painter asks cellProgress() how far
// each shown cell has come in, and turns that into opacity and size.
HeatGeometry HeatGeometry::forWidth(double width, double widestLabel) {
  HeatGeometry g;
  g.originX = widestLabel > 0 ? widestLabel + kLabelGap : 0;
  // With a 30 px label, width 400 leaves 360 for 24 columns: pitch 15, cells 12 wide. Width 1000
  // would give a pitch of 40, which is capped at 31.
  g.columnPitch = std::min(kMaxCellWidth + kCellGap, std::max(0.0, width - g.originX) / kColumns);
  g.cellWidth = std::max(1.0, g.columnPitch - kCellGap);
  return g;
}

QRectF HeatGeometry::cell(int i) const {
  // Indexes run along a row first: 50 is row 2, hour 2.
  const int hour = i % columns, row = i / columns;
  return QRectF(originX + hour * columnPitch, originY + row * rowPitch, cellWidth, cellHeight);
}

std::optional<int> HeatGeometry::indexAt(QPointF point) const {
  // The pitch is zero when the labels take the whole width, and dividing by it must be avoided.
  // The negated test also turns away NaN.
  if (!(columnPitch > 0)) return std::nullopt;
  // Floor rather than a plain cast, which would round -0.5 to 0 and report the first column for a
  // point left of the grid.
  const int column = static_cast<int>(std::floor((point.x() - originX) / columnPitch));
  const int row = static_cast<int>(std::floor((point.y() - originY) / rowPitch));
  if (column < 0 || column >= columns || row < 0 || row >= rows) return std::nullopt;
  return row * columns + column;
}

// Each cell runs for `window` of the whole progress and starts later the further it lies along the
// diagonal. With window 0.4 the last cell (6, 23) starts at 0.6, so at progress 0.8 it is half
// done.
double HeatPainter::cellProgress(double progress, double window, int row, int hour) {
  if (progress >= 1) return 1;
  if (!(window > 0)) return 1;
  const double span = std::clamp(1 - window, 0.0, 1.0);
  // The wave runs over the largest row + hour, (7 − 1) + (24 − 1).
  const double waveLength = std::max(1, (HeatGeometry::kRows - 1) + (HeatGeometry::kColumns - 1));
  return std::clamp((progress - (row + hour) * span / waveLength) / window, 0.0, 1.0);
}

std::map<int, QString> HeatPainter::standardHourLabels() {
  return {{0, Fmt::hour(0)}, {6, Fmt::hour(6)}, {12, Fmt::hour(12)}, {18, Fmt::hour(18)}};
}

bool HeatPainter::shouldRepaint(const HeatPainter& old) const {
  // The values are compared as shared pointers, so changed levels show up here when they come in a
  // new list.
  return progress != old.progress || hovered != old.hovered || values != old.values;
}

void HeatPainter::paint(QPainter& p, QSizeF size) const {
  const HeatGeometry& g = geometry;
  const ChartStyle& s = *style;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (const auto& [row, text] : rowLabels) {
    ChartPaint::draw(p, ChartPaint::text(text, s.axisLabel, textScale),
                     QPointF(0, row * g.rowPitch + g.originY + g.cellHeight / 2), 0, 0.5);
  }
  const double hourY = g.rows * g.rowPitch + g.originY + kHourLabelGap;
  for (const auto& [hour, text] : hourLabels) {
    const ChartLabel label = ChartPaint::text(text, s.axisLabel, textScale);
    const double x = hour * g.columnPitch + g.originX;
    // A label that would run past the right edge is aligned to that edge instead.
    if (x + label.size.width() > size.width()) ChartPaint::draw(p, label, QPointF(size.width(), hourY), 1, 0);
    else ChartPaint::draw(p, label, QPointF(x, hourY));
  }
  const int n = values ? static_cast<int>(values->size()) : 0;
  const double radius = std::min(g.cellWidth / 4, kMaxRadius);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < n; ++i) {
    const auto& level = (*values)[static_cast<size_t>(i)];
    if (!level) continue;
    double t = cellProgress(progress, window, i / g.columns, i % g.columns);
    if (t > 0 && t < 1) t = ChartMotion::curve(t);
    if (t <= 0) continue;
    QColor colour = s.rampAt(*level);
    colour.setAlphaF(static_cast<float>(colour.alphaF() * t));
    const QRectF c = g.cell(i);
    // Grows about the cell's centre: at t = 0.5 the factor is 0.8, so a 28 px cell is drawn 22.4
    // px wide.
    const double k = kGrowFrom + (1 - kGrowFrom) * t;
    const QRectF grown(c.center() - QPointF(c.width() * k / 2, c.height() * k / 2), QSizeF(c.width() * k, c.height() * k));
    p.setBrush(colour);
    p.drawRoundedRect(grown, radius, radius);
  }
  // Drawn after the cells so that no neighbour covers the outline. An index outside the list or on
  // a cell without a level gets none.
  if (hovered && *hovered >= 0 && *hovered < n && (*values)[static_cast<size_t>(*hovered)]) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(s.ink, kOutlineWidth));
    p.drawRoundedRect(g.cell(*hovered).adjusted(-kOutlineGrow, -kOutlineGrow, kOutlineGrow, kOutlineGrow), radius, radius);
  }
  p.restore();
}

void SwatchPainter::paint(QPainter& p, QSizeF) const {
  if (!colours) return;
  for (size_t i = 0; i < colours->size(); ++i) {
    kit::drawBox(p, QRectF(kPitch * static_cast<double>(i), 0, kSide, kSide), kRadius, (*colours)[i]);
  }
}

}  // namespace vn::insightsscreen
