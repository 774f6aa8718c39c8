// The weekday-by-hour heatmap, with keys that move between the cells that
// have a value, and its "Less … More" legend.
#pragma once

#include "desktop/features/insights/charts/chart_hover.h"
#include "desktop/features/insights/charts/heat_painter.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vn::insightsscreen {

class ChartMorph;
class ChartReveal;

class VnHeatmap final : public ChartView {
 public:
  struct Spec {
    std::vector<std::optional<double>> cells;  // 168, row × 24 + hour; a level 0..5, none for no cell
    QString semanticLabel;
    std::function<QString(int)> cellLabel;
    std::function<QString(int)> cellValue;
    std::map<int, QString> rowLabels;
    QString revealKey;
  };
  explicit VnHeatmap(Spec spec, QWidget* parent = nullptr);

  void setSpec(Spec spec);
  const Spec& spec() const { return spec_; }
  HeatGeometry geometry() const;
  HeatPainter painter() const;
  std::optional<int> hovered() const;
  void paintChart(QPainter& p, QSizeF size) const override;
  QSize sizeHint() const override;

  // Arrows step by one cell or one row over cells without a value, keeping
  // the index when they run out of the grid; Home and End go to the first and
  // last cell with a value (−1 without one); other keys none.
  static std::optional<int> move(const std::vector<std::optional<double>>& cells, int index, int key);

 private:
  Spec spec_;
  ChartReveal* reveal_;
  ChartMorph* morph_;
  mutable std::pair<std::shared_ptr<const void>, HeatLevels> levels_;
};

// "Less", the empty colour and the five heat colours, "More".
class HeatLegend final : public QWidget {
 public:
  static constexpr double kGap = 8;
  explicit HeatLegend(QWidget* parent = nullptr);
  void paint(QPainter& p, QSizeF size) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vn::insightsscreen
