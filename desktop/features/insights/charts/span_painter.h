// The range bars' geometry and painter: one vertical bar per listening
// session from where it started to where it stopped in the book, over
// percentage lines of the shown band, with a line at the listener's place.
#pragma once

#include "desktop/features/insights/charts/chart_style.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QPainter;

namespace vn::insightsscreen {

// One listening span of a book, as fractions of the book.
struct SpanValue {
  double start = 0;
  double end = 0;
  bool operator==(const SpanValue&) const = default;
};

struct SpanGeometry {
  static constexpr double kTop = 22;
  static constexpr double kRightInset = 8;
  static constexpr double kBottomBand = 24;
  static constexpr double kMinBottom = 23;
  static constexpr double kLabelGap = 10;
  static constexpr double kMaxBarWidth = 10;
  static constexpr double kMinBarWidth = 2;
  static constexpr double kBarShare = 0.6;
  static constexpr double kSlotGap = 2;

  int count = 0;
  double low = 0, high = 1;
  ChartStyleRef style;
  double textScale = 1;
  double left = kLabelGap;  // the width of "100%" plus 10, set once by `make`

  static SpanGeometry make(int count, double low, double high, ChartStyleRef style, double textScale);
  QRectF plot(QSizeF size) const;
  double slot(const QRectF& plot) const;
  double cx(int i, const QRectF& plot) const;
  double barWidth(const QRectF& plot) const;
  double y(double v, const QRectF& plot) const;
  std::optional<int> indexAt(QPointF point, QSizeF size) const;
};

struct SpanBand {
  double low = 0, high = 1;
  bool operator==(const SpanBand&) const = default;
  // The tenths around every span and the reference, at least 0.2 wide.
  static SpanBand around(const std::vector<SpanValue>& spans, double reference);
};

struct SpanPainter {
  static constexpr double kMinHeight = 4;
  static constexpr double kMaxRadius = 3;
  static constexpr double kXLabelGap = 8;
  static constexpr double kReferenceAbove = 4;
  static constexpr double kFadeFrom = 0.75;

  SpanGeometry geometry;
  std::shared_ptr<const std::vector<SpanValue>> spans;
  double progress = 1;
  double stagger = 0;
  std::optional<int> hovered;
  double reference = 0;
  QString referenceLabel;
  std::set<int> muted;
  std::function<QString(int)> labelFor;

  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const SpanPainter& old) const;
  // The percentages (whole numbers) the percentage lines of a band are drawn at.
  static std::vector<int> percentLines(double low, double high);
};

}  // namespace vn::insightsscreen
