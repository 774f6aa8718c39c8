// The small insights painters: the ring gauge, the sparkline of the key
// figures, the thin meter, the five squares of a checkpoint's score and the
// colour key of a legend.
#pragma once

#include "desktop/features/insights/charts/chart_style.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vn::insightsscreen {

struct RingPainter {
  static constexpr double kStartDegrees = -90;  // the top
  double fraction = 0;
  QColor track, fill;
  double stroke = 6;
  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const RingPainter& old) const {
    return fraction != old.fraction || fill != old.fill || track != old.track;
  }
};

using SparkValues = std::shared_ptr<const std::vector<std::optional<double>>>;

struct SparkPainter {
  static constexpr double kInset = 5;
  static constexpr double kDotFrom = 0.97;
  SparkValues values;
  double max = 1;
  double progress = 1;  // already eased
  ChartStyleRef style;
  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const SparkPainter& old) const {
    return progress != old.progress || values != old.values || max != old.max;
  }
  // The point of value v at index i of n.
  static QPointF point(double v, int i, int n, double max, QSizeF size);
  // The largest present value, at least 1e-9; 1 with none present.
  static double topOf(const std::vector<std::optional<double>>& values);
};

struct MeterPainter {
  double fraction = 0;  // already eased
  QColor track, fill;
  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const MeterPainter& old) const {
    return fraction != old.fraction || fill != old.fill || track != old.track;
  }
};

struct ScorePainter {
  static constexpr int kSquares = 5;
  static constexpr double kSide = 8;
  static constexpr double kPitch = 12;
  static constexpr double kRadius = 2;
  static constexpr QSizeF kSize{56, 8};
  int score = 0;
  QColor on, off;
  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const ScorePainter& old) const { return score != old.score || on != old.on || off != old.off; }
};

struct KeyPainter {
  static constexpr double kRadius = 3;
  QColor colour;
  void paint(QPainter& p, QSizeF size) const;
  bool shouldRepaint(const KeyPainter& old) const { return colour != old.colour; }
};

}  // namespace vn::insightsscreen
