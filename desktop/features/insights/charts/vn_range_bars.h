// The range bars of a book's sessions: one span per session, the band of the
// book they cover, a "you are here" line, and a tooltip per span.
#pragma once

#include "desktop/features/insights/charts/chart_hover.h"
#include "desktop/features/insights/charts/span_painter.h"

#include <functional>
#include <set>
#include <vector>

namespace vn::insightsscreen {

class ChartReveal;

class VnRangeBars final : public ChartView {
 public:
  static constexpr int kHeight = 220;
  struct Spec {
    std::vector<SpanValue> spans;
    QString semanticLabel;
    std::function<QString(int)> spanTitle;
    std::function<QString(int)> spanDetail;
    std::function<QString(int)> spanLabel;
    double marker = 0;
    QString markerLabel;
    std::set<int> highlighted;  // drawn in the secondary colour
    QString revealKey;
  };
  explicit VnRangeBars(Spec spec, QWidget* parent = nullptr);

  const Spec& spec() const { return spec_; }
  SpanBand band() const { return band_; }
  SpanGeometry geometry() const;
  SpanPainter painter() const;
  std::optional<int> hovered() const;
  void paintChart(QPainter& p, QSizeF size) const override;
  QSize sizeHint() const override;

 private:
  Spec spec_;
  SpanBand band_;
  std::shared_ptr<const std::vector<SpanValue>> spans_;
  ChartReveal* reveal_;
};

}  // namespace vn::insightsscreen
