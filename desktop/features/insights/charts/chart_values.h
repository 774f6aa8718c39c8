// The numbers behind a chart: a readable scale, the bars that get a label,
// the reference rules, and value lists that blend from one set of data to the
// next (even of another length).
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vn::insightsscreen {

struct NiceScale {
  double top = 1;
  std::vector<double> ticks;  // 0 to top, ascending
  // Three intervals or so, each 1, 2, 2.5, 5 or 10 times a power of ten, up
  // to at least `minTop` (which must be above 0).
  static NiceScale of(double maxValue, double minTop);
  // As `of`, in multiples of `unitStep` once the largest value passes it.
  static NiceScale inUnits(double maxValue, double minTop, std::optional<double> unitStep);
};

// The bars that get a label: all when they fit, else an even spread that keeps both ends.
std::vector<int> spreadTicks(int count, int maxLabels);

// A horizontal reference line of the bar chart.
struct ChartRule {
  double value = 0;
  QString label;
  bool operator==(const ChartRule&) const = default;
};

// One chart's values, each of which may be absent, and an optional top.
struct ChartValues {
  std::vector<std::optional<double>> values;
  std::optional<double> top;

  bool operator==(const ChartValues&) const = default;
  size_t length() const { return values.size(); }
  // The values as plain numbers, absent ones as 0.
  std::vector<double> numbers() const;
  static ChartValues of(const std::vector<double>& numbers, std::optional<double> top = std::nullopt);

  // From `a` to `b` at t: b's length; a list of another length is sampled
  // along its shape. t at least 1 gives b itself.
  static ChartValues lerp(const ChartValues& a, const ChartValues& b, double t);
  // The value at x (0..1) along the list, linear between neighbours, absent as 0.
  double sampleAt(double x) const;
};

}  // namespace vn::insightsscreen
