// Makes a chart explorable with the pointer and the keys: one hovered item,
// a tooltip beside it, the chart read out as one node whose value is the
// hovered item, and the focus border while the keys are on it. `ChartView` is
// the base of every insights chart: it paints through `paintChart`, so a
// chart draws the same into a window or an image.
#pragma once

#include "desktop/features/insights/charts/chart_style.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace vn::insightsscreen {

struct ChartTip {
  QString title, detail;
};

struct ChartHoverSpec {
  int count = 0;
  // The item under a point of the chart, given the chart's size.
  std::function<std::optional<int>(QPointF, QSizeF)> hitTest;
  // Where the tooltip of an item points.
  std::function<QPointF(int, QSizeF)> anchor;
  std::function<std::optional<ChartTip>(int)> tooltip;
  QString label;                          // read out for the chart as a whole
  std::function<QString(int)> describe;   // read out for one item
  // The next item for a key from the current one; none passes the key on.
  std::function<std::optional<int>(int index, int key)> move;
};

// A title line over a detail line, each one line, on the tooltip fill.
class ChartTooltip final : public QWidget {
 public:
  static constexpr double kInsetX = 12;
  static constexpr double kInsetY = 8;
  static constexpr double kRadius = 8;
  explicit ChartTooltip(QWidget* parent);
  void setTip(const ChartTip& tip, ChartStyleRef style, double textScale);
  const ChartTip& tip() const { return tip_; }
  static QSizeF sizeFor(const ChartTip& tip, const ChartStyle& style, double textScale);
  void paint(QPainter& p, QSizeF size) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ChartTip tip_;
  ChartStyleRef style_;
  double textScale_ = 1;
};

class ChartHover final : public QObject {
 public:
  static constexpr double kFocusRadius = 8;
  static constexpr double kTooltipGap = 10;
  static constexpr double kTooltipOverhang = 8;

  explicit ChartHover(QWidget* owner);
  ~ChartHover() override;

  void setSpec(ChartHoverSpec spec);
  const ChartHoverSpec& spec() const { return spec_; }
  // The hovered item, unless it lies beyond the items.
  std::optional<int> shown() const;
  bool focused() const { return focused_; }
  bool keyboardFocused() const { return keyboardFocus_; }
  void set(std::optional<int> index);
  // The text read out for the hovered item, empty without one.
  QString value() const;
  ChartTooltip* tooltipView() const { return tooltip_; }

  // Left −1, Right +1, Home the first, End the last; other keys none.
  static std::optional<int> defaultMove(int index, int key, int count);
  // Centred on the anchor within the chart, 10 above it, or 10 below when
  // that would stand more than 8 above the chart's top.
  static QPointF tooltipPosition(QPointF anchor, QSizeF tooltip, QSizeF chart);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool onKey(QKeyEvent* event);
  void placeTooltip();
  void announce();

  QWidget* owner_;
  ChartHoverSpec spec_;
  std::optional<int> hovered_;
  bool focused_ = false;
  bool keyboardFocus_ = false;
  QPointer<ChartTooltip> tooltip_;
};

class ChartView : public QWidget {
 public:
  explicit ChartView(QWidget* parent = nullptr);
  // The style in force here.
  ChartStyleRef style() const { return ChartTheme::of(this); }
  // The text scale of every chart label.
  static double textScale();
  ChartHover* hover() const { return hover_; }
  // Paints the chart as the widget shows it.
  virtual void paintChart(QPainter& p, QSizeF size) const = 0;

 protected:
  ChartHover* enableHover();
  void paintEvent(QPaintEvent*) override;

 private:
  ChartHover* hover_ = nullptr;
};

}  // namespace vn::insightsscreen
