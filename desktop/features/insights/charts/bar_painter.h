// The bar chart's geometry and painter: gridlines with tick labels, the hover
// guide, bars growing in one after another (optionally split into a lower
// part and the rest above it), the baseline, x labels, reference rules with
// chips fading in at the end of the entrance, and a callout above one bar.
#pragma once

#include "desktop/features/insights/charts/chart_style.h"
#include "desktop/features/insights/charts/chart_values.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vn::insightsscreen {

using ChartNumbers = std::shared_ptr<const std::vector<double>>;

struct BarGeometry {
  static constexpr double kTopWithCallout = 22;
  static constexpr double kTop = 8;
  static constexpr double kRightInset = 4;
  static constexpr double kBottomBand = 24;  // room for the x labels
  static constexpr double kLabelGap = 10;    // between tick labels and the plot
  static constexpr double kMaxBarWidth = 24;
  static constexpr double kBarShare = 0.72;
  static constexpr double kSlotGap = 2;
  static constexpr double kHitBelow = 24;    // how far below the plot a point still hits

  ChartNumbers values;
  ChartNumbers secondary;  // none draws whole bars
  double max = 1;
  std::vector<double> ticks;
  std::function<QString(double)> tickLabel;
  ChartStyleRef style;
  double textScale = 1;
  bool hasCallout = false;
  double left = kLabelGap;  // the widest tick label plus 10, set once by `make`

  static BarGeometry make(ChartNumbers values, ChartNumbers secondary, double max, std::vector<double> ticks,
                          std::function<QString(double)> tickLabel, ChartStyleRef style, double textScale,
                          bool hasCallout);
  int count() const { return values ? static_cast<int>(values->size()) : 0; }
  QRectF plot(QSizeF size) const;
  double slot(const QRectF& plot) const;
  double cx(int i, const QRectF& plot) const;
  double barWidth(const QRectF& plot) const;
  double y(double v, const QRectF& plot) const;
  std::optional<int> indexAt(QPointF point, QSizeF size) const;
  // The middle of the top edge of bar i at its value.
  QPointF barTop(int i, QSizeF size) const;
};

struct BarPainter {
  static constexpr double kMaxRadius = 4;
  static constexpr double kSplitGap = 2;
  static constexpr double kMinBarHeight = 0.5;
  static constexpr double kXLabelGap = 8;
  static constexpr double kRuleFadeFrom = 0.75;
  static constexpr double kChipPadX = 4;
  static constexpr double kChipPadY = 2;
  static constexpr double kChipRight = 8;
  static constexpr double kChipAbove = 6;
  static constexpr double kChipRadius = 4;
  static constexpr double kCalloutAbove = 6;

  BarGeometry geometry;
  double progress = 1;
  double stagger = 0;
  std::optional<int> hovered{};
  std::vector<ChartRule> rules{};
  std::vector<int> labelIndexes{};
  std::function<QString(int)> labelFor{};
  std::optional<int> calloutIndex{};
  std::optional<QString> calloutText{};

  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const BarPainter& old) const;
  // Bar i of n's own progress: its start delayed by i × stagger / (n − 1), eased.
  static double barProgress(double progress, double stagger, int i, int n);
  // How far the rule chips and the callout have faded in.
  static double ruleFade(double progress);
};

}  // namespace vn::insightsscreen
