// The small insights charts: a progress ring, a thin meter and the
// sparkline of a key figure. Each reveals itself once and moves to a new
// value from the one on screen.
#pragma once

#include "desktop/features/insights/charts/chart_hover.h"
#include "desktop/features/insights/charts/gauge_painters.h"

#include <optional>
#include <vector>

namespace vn::insightsscreen {

class ChartMorph;
class ChartReveal;

// Not finite counts as 0; otherwise clamped to 0..1.
double cleanFraction(double value);

class VnRing final : public ChartView {
 public:
  struct Spec {
    double value = 0;
    QString semanticLabel;
    int size = 56;
    double strokeWidth = 6;
    std::optional<QString> centre{};
    std::optional<theme::VnTextStyle> centreStyle{};  // the rule label style when none
    std::optional<QString> revealKey{};
  };
  explicit VnRing(Spec spec, QWidget* parent = nullptr);
  const Spec& spec() const { return spec_; }
  double value() const { return spec_.value; }
  RingPainter painter() const;
  void paintChart(QPainter& p, QSizeF size) const override;

 private:
  Spec spec_;
  ChartReveal* reveal_;
  ChartMorph* morph_;
};

class VnMeter final : public ChartView {
 public:
  struct Spec {
    double value = 0;
    int height = 6;
    std::optional<QColor> color{};  // the style's accent when none
    std::optional<QString> revealKey{};
    double delay = 0;  // the share of the reveal before the fill starts
  };
  explicit VnMeter(Spec spec, QWidget* parent = nullptr);
  const Spec& spec() const { return spec_; }
  double fraction() const { return spec_.value; }
  MeterPainter painter() const;
  void paintChart(QPainter& p, QSizeF size) const override;
  QSize sizeHint() const override { return {spec_.height * 8, spec_.height}; }
  // The drawn share of the value at reveal progress t.
  static double revealShare(double t, double delay);

 private:
  Spec spec_;
  ChartReveal* reveal_;
  ChartMorph* morph_;
};

class VnSparkline final : public ChartView {
 public:
  static constexpr int kHeight = 32;
  VnSparkline(std::vector<std::optional<double>> values, QString revealKey, QWidget* parent = nullptr);
  const std::vector<std::optional<double>>& values() const { return values_; }
  double top() const { return top_; }
  SparkPainter painter() const;
  void paintChart(QPainter& p, QSizeF size) const override;
  QSize sizeHint() const override { return {kHeight * 4, kHeight}; }

 private:
  std::vector<std::optional<double>> values_;
  double top_;
  ChartReveal* reveal_;
  ChartMorph* morph_;
  mutable std::pair<std::shared_ptr<const void>, SparkValues> shown_;
};

}  // namespace vn::insightsscreen
