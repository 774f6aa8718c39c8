// The insights screens' charts: a bar chart with a readable scale, labelled
// bars, reference rules, a callout and a tooltip for the bar under the
// pointer or the keyboard; a sparkline, a thin meter and a progress ring.
// Each reveals itself once when first shown and paints with the chart style
// of its place.
#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vn::insightsscreen {

struct NiceScale {
  double top = 1;
  std::vector<double> ticks;
  // Three intervals or so of 1, 2, 2.5 or 5 times a power of ten.
  static NiceScale of(double maxValue, double minTop);
  // In multiples of `unitStep` once the largest value passes it.
  static NiceScale inUnits(double maxValue, double minTop, std::optional<double> unitStep);
};

// The bars that get a label: all when they fit, else an even spread that keeps both ends.
std::vector<int> spreadTicks(int count, int maxLabels);

struct ChartRule {
  double value = 0;
  QString label;
  bool operator==(const ChartRule&) const = default;
};

// Plays a once-only reveal from 0 to 1 the first time the widget is shown.
class ChartReveal {
 public:
  ChartReveal(QWidget* owner, std::chrono::milliseconds duration);
  double progress() const { return progress_; }
  void start();

 private:
  QWidget* owner_;
  std::chrono::milliseconds duration_;
  QVariantAnimation animation_;
  double progress_ = 0;
  bool started_ = false;
};

class VnBarChart final : public QWidget {
 public:
  struct Spec {
    std::vector<double> values;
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
  };
  explicit VnBarChart(Spec spec, QWidget* parent = nullptr);

  const Spec& spec() const { return spec_; }
  NiceScale scale() const { return scale_; }
  std::optional<int> hovered() const { return hovered_; }
  // The bar under a point, if any.
  std::optional<int> indexAt(QPointF pos) const;
  QSize sizeHint() const override { return {320, spec_.height}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  QRectF plot() const;
  double labelColumn() const;
  void hover(std::optional<int> index);

  Spec spec_;
  NiceScale scale_;
  std::optional<int> hovered_;
  ChartReveal reveal_;
};

// A small trend line with a dot at its last value.
class VnSparkline final : public QWidget {
 public:
  VnSparkline(std::vector<double> values, int height, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  std::vector<double> values_;
  ChartReveal reveal_;
};

// A thin horizontal bar filled to a fraction; the fill starts after `delay` of the reveal.
class VnMeter final : public QWidget {
 public:
  VnMeter(double fraction, int height, double delay = 0, QWidget* parent = nullptr);
  double fraction() const { return fraction_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  double fraction_;
  double delay_;
  ChartReveal reveal_;
};

// A progress ring with its text inside.
class VnRing final : public QWidget {
 public:
  VnRing(double fraction, int diameter, QString label, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  double fraction_;
  QString label_;
  ChartReveal reveal_;
};

}  // namespace vn::insightsscreen

namespace vn::insightsscreen {

// One vertical span per session: where in the book it started and stopped,
// with a line at where the listener is now.
class VnRangeBars final : public QWidget {
 public:
  struct Span {
    double from = 0, to = 0;
  };
  VnRangeBars(std::vector<Span> spans, double marker, QString markerLabel, std::vector<int> highlighted, int height,
              QWidget* parent = nullptr);
  const std::vector<Span>& spans() const { return spans_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  std::vector<Span> spans_;
  double marker_;
  QString markerLabel_;
  std::vector<int> highlighted_;
  ChartReveal reveal_;
};

}  // namespace vn::insightsscreen
