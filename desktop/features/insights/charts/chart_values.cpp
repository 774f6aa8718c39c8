// Chart scales and value blends.
#include "desktop/features/insights/charts/chart_values.h"

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

namespace {

// Three intervals or so between 0 and the top.
constexpr double kIntervals = 3;
// A hair below each whole step, so float noise (0.30000000000000004 / 0.1) does not add one.
constexpr double kStepSlack = 1e-9;

// NaN and infinity become 0, which lets the minimum top decide the scale.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

// For a maximum of 87 and a minimum top of 4, a third is 29, or 2.9 times 10; the next multiplier
// is 5, so the step is 50 and the ticks are 0, 50 and 100. The step is never below that third, so
// there are two or three intervals. A `minTop` above 0 keeps the logarithm finite.
NiceScale NiceScale::of(double maxValue, double minTop) {
  const double top0 = std::max(finiteOr0(maxValue), minTop);
  const double raw = top0 / kIntervals;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  const double multiplier = norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 2.5 ? 2.5 : norm <= 5 ? 5 : 10;
  const double step = multiplier * magnitude;
  const int n = static_cast<int>(std::ceil(top0 / step - kStepSlack));
  NiceScale s;
  for (int i = 0; i <= n; ++i) s.ticks.push_back(i * step);
  s.top = n * step;
  return s;
}

NiceScale NiceScale::inUnits(double maxValue, double minTop, std::optional<double> unitStep) {
  if (!unitStep || *unitStep <= 0 || !(maxValue > *unitStep)) return of(maxValue, minTop);
  // With a unit of 60, a maximum of 150 and a minimum top of 60, this scales 2.5 to ticks 0, 1, 2,
  // 3, which become 0, 60, 120, 180.
  NiceScale s = of(maxValue / *unitStep, minTop / *unitStep);
  s.top *= *unitStep;
  for (double& t : s.ticks) t *= *unitStep;
  return s;
}

std::vector<int> spreadTicks(int count, int maxLabels) {
  std::vector<int> out;
  if (count <= 0) return out;
  if (count <= maxLabels) {
    for (int i = 0; i < count; ++i) out.push_back(i);
    return out;
  }
  // At least two, or the division by m - 1 below would fail.
  const int m = std::max(maxLabels, 2);
  for (int i = 0; i < m; ++i) {
    // 12 bars with 5 labels give 0, 3, 6, 8 and 11.
    const int index = static_cast<int>(std::round(static_cast<double>(count - 1) * i / (m - 1)));
    if (out.empty() || out.back() != index) out.push_back(index);
  }
  return out;
}

std::vector<double> ChartValues::numbers() const {
  std::vector<double> out;
  out.reserve(values.size());
  for (const auto& v : values) out.push_back(v.value_or(0.0));
  return out;
}

ChartValues ChartValues::of(const std::vector<double>& numbers, std::optional<double> top) {
  ChartValues out;
  out.top = top;
  out.values.reserve(numbers.size());
  for (double n : numbers) out.values.emplace_back(n);
  return out;
}

double ChartValues::sampleAt(double x) const {
  if (values.empty()) return 0;
  if (values.size() == 1) return values.front().value_or(0.0);
  const double p = std::clamp(x, 0.0, 1.0) * static_cast<double>(values.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(p));
  // At x = 1 `lo` is already the last index, so `hi` must not pass it.
  const size_t hi = std::min(lo + 1, values.size() - 1);
  const double a = values[lo].value_or(0.0), b = values[hi].value_or(0.0);
  return a + (b - a) * (p - static_cast<double>(lo));
}

ChartValues ChartValues::lerp(const ChartValues& a, const ChartValues& b, double t) {
  if (t >= 1) return b;
  ChartValues out;
  out.values.reserve(b.values.size());
  const bool sameLength = a.values.size() == b.values.size();
  for (size_t i = 0; i < b.values.size(); ++i) {
    // A value absent in the target disappears at once instead of fading.
    if (!b.values[i]) {
      out.values.emplace_back(std::nullopt);
      continue;
    }
    double start = 0;
    if (sameLength) {
      start = a.values[i].value_or(0.0);
    } else {
      const double x = b.values.size() == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(b.values.size() - 1);
      // From {0, 10, 20} to five values, index 3 lies at x = 0.75 and starts from 15. An empty `a`
      // starts everything at 0.
      start = a.sampleAt(x);
    }
    out.values.emplace_back(start + (*b.values[i] - start) * t);
  }
  // Without a top on both sides there is nothing to blend, so b's applies from the first step.
  out.top = a.top && b.top ? std::optional<double>(*a.top + (*b.top - *a.top) * t) : b.top;
  return out;
}

}  // namespace vn::insightsscreen
