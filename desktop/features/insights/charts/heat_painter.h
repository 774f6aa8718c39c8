// The weekday-by-hour heatmap's geometry and painter (row and hour labels,
// cells coming in as a diagonal wave from the top left, the hovered cell
// outlined) and the legend's swatches.
#pragma once

#include "desktop/features/insights/charts/chart_style.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vn::insightsscreen {

struct HeatGeometry {
  static constexpr int kRows = 7;
  static constexpr int kColumns = 24;
  static constexpr int kCells = kRows * kColumns;
  static constexpr double kMaxCellWidth = 28;
  static constexpr double kCellHeight = 18;
  static constexpr double kCellGap = 3;
  static constexpr double kLabelGap = 10;   // between the row labels and the grid
  static constexpr double kHourBand = 20;   // under the grid, for the hour labels

  int rows = kRows;
  int columns = kColumns;
  double originX = 0;
  double originY = 0;
  double columnPitch = kMaxCellWidth + kCellGap;
  double rowPitch = kCellHeight + kCellGap;
  double cellWidth = kMaxCellWidth;
  double cellHeight = kCellHeight;

  // For the available width and the widest row label (0 without labels).
  static HeatGeometry forWidth(double width, double widestLabel);
  // The chart's height: the grid (no gap under its last row) plus the hour band.
  static constexpr double height() { return kRows * (kCellHeight + kCellGap) - kCellGap + kHourBand; }
  QRectF cell(int i) const;
  // The cell under a point (gaps belong to the cell on their left and above).
  std::optional<int> indexAt(QPointF point) const;
};

using HeatLevels = std::shared_ptr<const std::vector<std::optional<double>>>;

struct HeatPainter {
  static constexpr double kHourLabelGap = 4;
  static constexpr double kMaxRadius = 3;
  static constexpr double kGrowFrom = 0.6;   // a cell grows from 60 % to full size
  static constexpr double kOutlineWidth = 2;
  static constexpr double kOutlineGrow = 1;

  HeatGeometry geometry;
  HeatLevels values;  // 168 levels 0..5, none for a cell not shown
  ChartStyleRef style;
  double progress = 1;
  double window = 1;
  std::optional<int> hovered;
  std::map<int, QString> rowLabels;
  std::map<int, QString> hourLabels;
  double textScale = 1;

  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const HeatPainter& old) const;
  // Cell (row, hour)'s own progress in the wave, before easing.
  static double cellProgress(double progress, double window, int row, int hour);
  // The fixed hour labels of the When card.
  static std::map<int, QString> standardHourLabels();
};

struct SwatchPainter {
  static constexpr double kPitch = 15;
  static constexpr double kSide = 12;
  static constexpr double kRadius = 3;
  std::shared_ptr<const std::vector<QColor>> colours;
  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const SwatchPainter& old) const { return colours != old.colours; }
  // The width of `n` swatches.
  static double widthFor(int n) { return n > 0 ? (n - 1) * kPitch + kSide : 0; }
};

}  // namespace vn::insightsscreen
