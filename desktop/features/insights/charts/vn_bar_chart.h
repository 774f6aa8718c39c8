// The insights bar chart: a readable vertical scale, labelled bars spread
// along the bottom, an optional lower part stacked in each bar, reference
// rules and a labelled highlight bar, a tooltip for the bar under the pointer
// or the keys, a once-only entrance, and a morph when the data changes.
#pragma once

#include "desktop/features/insights/charts/bar_painter.h"
#include "desktop/features/insights/charts/chart_hover.h"
#include "desktop/features/insights/charts/chart_values.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vn::insightsscreen {

class ChartMorph;
class ChartReveal;

class VnBarChart final : public ChartView {
 public:
  struct Spec {
    std::vector<double> values;
    std::optional<std::vector<double>> partValues;  // the lower, stacked part of each bar
    QString semanticLabel;
    std::function<QString(int)> barLabel;
    std::function<QString(double)> tickLabel;
    std::function<QString(int)> valueText;
    std::function<QString(int)> detailText;
    int height = 220;
    std::vector<ChartRule> rules;
    std::optional<int> highlightIndex;
    std::optional<QString> highlightLabel;
    int maxBarLabels = 7;
    double minTop = 1;
    std::optional<double> unitStep;
    QString revealKey;
  };
  explicit VnBarChart(Spec spec, QWidget* parent = nullptr);

  // New data: the ticks change at once, the top and the bars move to it.
  void setSpec(Spec spec);
  const Spec& spec() const { return spec_; }
  const NiceScale& scale() const { return scale_; }
  std::optional<int> hovered() const;
  double revealProgress() const;
  // The painter of the frame on screen.
  BarPainter painter(QSizeF size) const;
  BarGeometry geometry() const;
  void paintChart(QPainter& p, QSizeF size) const override;
  QSize sizeHint() const override;

  // The scale of bar values and rules, in units once the largest passes `unitStep`.
  static NiceScale scaleOf(const Spec& spec);

 private:
  void applyHover();
  // The morphed values as plain numbers, one list per morph step.
  ChartNumbers numbers(const ChartMorph& morph, std::pair<std::shared_ptr<const ChartValues>, ChartNumbers>& cache) const;
  Spec spec_;
  NiceScale scale_;
  ChartReveal* reveal_;
  ChartMorph* bars_;
  ChartMorph* parts_;
  mutable std::pair<std::shared_ptr<const ChartValues>, ChartNumbers> barNumbers_, partNumbers_;
};

}  // namespace vn::insightsscreen
