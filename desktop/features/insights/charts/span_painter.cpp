// Range bar painting.
#include "desktop/features/insights/charts/span_painter.h"

#include "desktop/features/insights/charts/bar_painter.h"
#include "desktop/features/insights/charts/chart_paint.h"
#include "desktop/ui/kit/paint/vn_paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

namespace {

// Maps spans of a book, given as fractions, onto vertical bars over a band of percentages.
// SpanBand::around() picks the band in whole tenths, SpanGeometry turns it and the widget's size
// into a plot area, slots and heights, and SpanPainter draws with that geometry. The order of
// painting is the layering: percentage lines, hover guide, bars, end labels, then the reference
// line on top. Hit testing goes through the same plot() as painting, so both must be given the
// same size.
constexpr double kTenths = 10;
constexpr double kMinBand = 0.2;
// Above half the book the lines stand every 2 tenths.
constexpr double kWideBand = 0.5;

}  // namespace

SpanGeometry SpanGeometry::make(int count, double low, double high, ChartStyleRef style, double textScale) {
  SpanGeometry g{count, low, high, std::move(style), textScale};
  // The style was moved into g on the line above, so it has to be read through g from here on.
  g.left = ChartPaint::text(QStringLiteral("100%"), g.style->axisLabel, textScale).size.width() + kLabelGap;
  return g;
}

QRectF SpanGeometry::plot(QSizeF size) const {
  // Larger text takes more room above (the reference label) and below (the x labels).
  const double top = kTop + ChartPaint::labelGrowth(style->ruleLabel, textScale);
  // Keeps the plot at least one pixel wide in a very narrow widget, so that slot() stays above
  // zero.
  const double right = std::max(left + 1, size.width() - kRightInset);
  // The lower limit works out to 23 + top - 22 = top + 1, which leaves at least one pixel of
  // height.
  const double bottom = std::max(kMinBottom + top - kTop, size.height() - kBottomBand - ChartPaint::labelGrowth(style->axisLabel, textScale));
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

double SpanGeometry::slot(const QRectF& plot) const { return count > 0 ? plot.width() / count : plot.width(); }
double SpanGeometry::cx(int i, const QRectF& plot) const { return plot.left() + slot(plot) * (i + 0.5); }

double SpanGeometry::barWidth(const QRectF& plot) const {
  const double s = slot(plot);
  // A slot of 30 gives the full 10, a slot of 10 gives 6 (its 60 % share), and a slot of 3 gives
  // the minimum of 2.
  return std::max(kMinBarWidth, std::min({kMaxBarWidth, kBarShare * s, s - kSlotGap}));
}

double SpanGeometry::y(double v, const QRectF& plot) const {
  // Needs high above low. Values outside the band are held at its edge.
  return plot.bottom() - plot.height() * std::clamp((v - low) / (high - low), 0.0, 1.0);
}

std::optional<int> SpanGeometry::indexAt(QPointF point, QSizeF size) const {
  if (count == 0) return std::nullopt;
  const QRectF p = plot(size);
  // Just the horizontal position is tested, so a point above or below a bar still finds it.
  if (point.x() < p.left() || point.x() > p.right()) return std::nullopt;
  // A point exactly on the right edge computes to count, one past the last bar, and is clamped
  // back.
  return std::clamp(static_cast<int>(std::floor((point.x() - p.left()) / slot(p))), 0, count - 1);
}

SpanBand SpanBand::around(const std::vector<SpanValue>& spans, double reference) {
  // Starts inverted so that the first span sets both ends. Without spans both ends become the
  // reference, and the whole book is shown.
  double low = 1, high = 0;
  for (const SpanValue& s : spans) {
    // Both ends go into both limits because a span may end before it starts.
    low = std::min({low, s.start, s.end});
    high = std::max({high, s.start, s.end});
  }
  low = std::min(low, reference);
  high = std::max(high, reference);
  if (!(high > low)) return {0, 1};
  double lo = std::floor(low * kTenths) / kTenths;
  double hi = std::ceil(high * kTenths) / kTenths;
  // Widens upwards first: 0.31 to 0.34 becomes 0.3 to 0.4 and then 0.3 to 0.5. Near the end of the
  // book the top stops at 1 and the next line widens downwards: 0.95 to 1 becomes 0.8 to 1.
  if (hi - lo < kMinBand) hi = std::min(lo + kMinBand, 1.0);
  if (hi - lo < kMinBand) lo = std::max(hi - kMinBand, 0.0);
  return {lo, hi};
}

std::vector<int> SpanPainter::percentLines(double low, double high) {
  const int step = high - low > kWideBand ? 2 : 1;
  const int last = static_cast<int>(std::round(high * kTenths));
  std::vector<int> out;
  // Starts at the first multiple of the step inside the band: 0.3 to 0.9 gives 40, 60, 80.
  // Rounding before the ceil keeps a tiny floating-point excess from skipping a line.
  for (int k = static_cast<int>(std::ceil(std::round(low * kTenths) / step)) * step; k <= last; k += step) {
    out.push_back(static_cast<int>(std::round(k * kTenths)));
  }
  return out;
}

bool SpanPainter::shouldRepaint(const SpanPainter& old) const {
  return progress != old.progress || hovered != old.hovered || spans != old.spans;
}

void SpanPainter::paint(QPainter& p, QSizeF size) const {
  const SpanGeometry& g = geometry;
  const ChartStyle& s = *g.style;
  const QRectF plot = g.plot(size);
  const double h = plot.height();
  const double band = g.high - g.low;
  const int n = spans ? static_cast<int>(spans->size()) : 0;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (int percent : percentLines(g.low, g.high)) {
    const double k = percent / 100.0;
    const double y = ChartPaint::crisp(plot.bottom() - std::clamp((k - g.low) / band, 0.0, 1.0) * h);
    p.setPen(ChartPaint::hairline(s.grid));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    ChartPaint::draw(p, ChartPaint::text(QString::number(percent) + u'%', s.axisLabel, g.textScale),
                     QPointF(plot.left() - SpanGeometry::kLabelGap, y), 1, 0.5);
  }
  if (hovered && *hovered >= 0 && *hovered < n) {
    const double x = ChartPaint::crisp(g.cx(*hovered, plot));
    p.setPen(ChartPaint::hairline(s.guide));
    p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
  const double half = g.barWidth(plot) / 2;
  const double radius = std::min(half, kMaxRadius);
  for (int i = 0; i < n; ++i) {
    const double own = BarPainter::barProgress(progress, stagger, i, n);
    // Without this skip, the minimum height below would already draw a stub for a bar that has not
    // begun to come in.
    if (own <= 0) continue;
    const SpanValue& span = (*spans)[static_cast<size_t>(i)];
    const double y0 = plot.bottom() - std::clamp((span.start - g.low) / band, 0.0, 1.0) * h;
    // The bar grows from its start towards its end: 0.2 to 0.6 at half progress reaches 0.4.
    const double y1 = plot.bottom() - std::clamp((span.start + (span.end - span.start) * own - g.low) / band, 0.0, 1.0) * h;
    double top = std::min(y0, y1), bottom = std::max(y0, y1);
    // A very short session is stretched to 4 px around its middle so that it stays visible.
    if (bottom - top < kMinHeight) {
      const double middle = (top + bottom) / 2;
      top = middle - kMinHeight / 2;
      bottom = middle + kMinHeight / 2;
    }
    // Hover wins over muted.
    const QColor colour = hovered == i ? s.accentStrong : muted.count(i) ? s.neutral : s.accent;
    const double cx = g.cx(i, plot);
    kit::drawBox(p, QRectF(QPointF(cx - half, top), QPointF(cx + half, bottom)), radius, colour);
  }
  if (n >= 1 && labelFor) {
    ChartPaint::draw(p, ChartPaint::text(labelFor(0), s.axisLabel, g.textScale), QPointF(plot.left(), plot.bottom() + kXLabelGap));
  }
  // A single bar is already labelled at the left, so the right label needs a second one.
  if (n >= 2 && labelFor) {
    ChartPaint::draw(p, ChartPaint::text(labelFor(n - 1), s.axisLabel, g.textScale),
                     QPointF(plot.right(), plot.bottom() + kXLabelGap), 1, 0);
  }
  // The reference line fades in over the last quarter: progress 0.875 gives half opacity.
  const double f = std::clamp((progress - kFadeFrom) / (1 - kFadeFrom), 0.0, 1.0);
  if (f > 0) {
    const double y = ChartPaint::crisp(g.y(reference, plot));
    p.setPen(ChartPaint::hairline(kit::faded(s.guide, f)));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    ChartPaint::draw(p, ChartPaint::text(referenceLabel, s.ruleLabel, g.textScale), QPointF(plot.right(), y - kReferenceAbove), 1,
                     1, f);
  }
  p.restore();
}

}  // namespace vn::insightsscreen
