// Bar chart painting.
#include "desktop/features/insights/charts/bar_painter.h"

#include "desktop/features/insights/charts/chart_paint.h"
#include "desktop/ui/kit/paint/vn_paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

// Measures the tick labels once, at the given text scale, and keeps the widest plus the gap as
// `left`, so `plot` needs no tick measuring on each hit test or paint. Ticks, style and text scale
// therefore change together with a new call. `style` must not be null: measuring and `plot` read
// through it.
BarGeometry BarGeometry::make(ChartNumbers values, ChartNumbers secondary, double max, std::vector<double> ticks,
                              std::function<QString(double)> tickLabel, ChartStyleRef style, double textScale,
                              bool hasCallout) {
  // Filled by position, so the arguments must stay in the order of the struct's members; `left`
  // keeps its default until the ticks are measured.
  BarGeometry g{std::move(values), std::move(secondary), max, std::move(ticks), std::move(tickLabel),
                std::move(style), textScale, hasCallout};
  double widest = 0;
  for (double t : g.ticks) {
    const QString text = g.tickLabel ? g.tickLabel(t) : QString::number(t);
    widest = std::max(widest, ChartPaint::text(text, g.style->axisLabel, g.textScale).size.width());
  }
  g.left = widest + kLabelGap;
  return g;
}

QRectF BarGeometry::plot(QSizeF size) const {
  // Larger text takes more room above (the callout) and below (the x labels).
  const double growth = ChartPaint::labelGrowth(style->axisLabel, textScale);
  // The callout is drawn in the rule label style, so its room grows with that style and not with
  // the axis labels.
  const double top = hasCallout ? kTopWithCallout + ChartPaint::labelGrowth(style->ruleLabel, textScale) : kTop;
  // The plot stays at least 1 wide and 1 high, however small the widget: with left 40 and width 30
  // the right edge is 41, not 26. `indexAt` can then divide by the slot width.
  const double right = std::max(left + 1, size.width() - kRightInset);
  const double bottom = std::max(top + 1, size.height() - kBottomBand - growth);
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

double BarGeometry::slot(const QRectF& plot) const { return count() > 0 ? plot.width() / count() : plot.width(); }

double BarGeometry::cx(int i, const QRectF& plot) const { return plot.left() + slot(plot) * (i + 0.5); }

double BarGeometry::barWidth(const QRectF& plot) const {
  // The narrowest of three limits wins, but at least 1. A slot of 40 gives 24 (0.72 × 40 is 28.8),
  // a slot of 30 gives 21.6, a slot of 5 gives 3, which leaves the gap of 2, and a slot of 2 gives
  // 1.
  const double s = slot(plot);
  return std::max(1.0, std::min({kMaxBarWidth, kBarShare * s, s - kSlotGap}));
}

double BarGeometry::y(double v, const QRectF& plot) const {
  // Written as a negation so that a NaN maximum also ends at the baseline, like zero, instead of
  // reaching the division.
  if (!(max > 0)) return plot.bottom();
  return plot.bottom() - plot.height() * std::clamp(v / max, 0.0, 1.0);
}

// The whole slot hits, not just the bar, so gaps and short bars can be hovered. A point above the
// plot counts too, since only the left, right and lower limits are checked.
std::optional<int> BarGeometry::indexAt(QPointF point, QSizeF size) const {
  const int n = count();
  if (n == 0) return std::nullopt;
  const QRectF p = plot(size);
  if (point.x() < p.left() || point.x() > p.right() || point.y() > p.bottom() + kHitBelow) return std::nullopt;
  // With a plot from 40 to 240 and four bars the slot is 50: x = 165 gives floor(2.5) = 2. At x =
  // 240 the division gives 4, which the clamp brings back to the last bar, 3.
  return std::clamp(static_cast<int>(std::floor((point.x() - p.left()) / slot(p))), 0, n - 1);
}

QPointF BarGeometry::barTop(int i, QSizeF size) const {
  const QRectF p = plot(size);
  // An index outside the values counts as zero, which puts the point on the baseline.
  const double v = i >= 0 && i < count() ? (*values)[static_cast<size_t>(i)] : 0.0;
  return {cx(i, p), y(v, p)};
}

double BarPainter::barProgress(double progress, double stagger, int i, int n) {
  if (progress >= 1) return 1;
  if (!(progress > 0)) return 0;
  // `stagger` is the share of the entrance over which the starts are spread; each bar then grows
  // for the remaining 1 − stagger, so the last one ends exactly at 1. With stagger 0.4 and five
  // bars, bar 2 starts at 0.2 and at progress 0.5 is (0.5 − 0.2) / 0.6 = 0.5 through, before
  // easing. A single bar has no delay, which also avoids dividing by zero.
  const double delay = n >= 2 ? i * stagger / (n - 1) : 0.0;
  return ChartMotion::curve(std::clamp((progress - delay) / (1 - stagger), 0.0, 1.0));
}

// Nothing until 0.75, then linear: 0.875 gives 0.5.
double BarPainter::ruleFade(double progress) { return std::clamp((progress - kRuleFadeFrom) / (1 - kRuleFadeFrom), 0.0, 1.0); }

// `values` is compared as a pointer, not number by number: a new vector with equal numbers asks
// for a repaint.
bool BarPainter::shouldRepaint(const BarPainter& old) const {
  return progress != old.progress || hovered != old.hovered || geometry.values != old.geometry.values ||
         geometry.max != old.geometry.max;
}

// Later steps paint over earlier ones, so their order is the layering: grid and guide under the
// bars, rules and callout over them. The painter's state is saved first and restored at the end,
// so pens, brushes and hints don't leak to the caller.
void BarPainter::paint(QPainter& p, QSizeF size) const {
  const BarGeometry& g = geometry;
  const ChartStyle& s = *g.style;
  const QRectF plot = g.plot(size);
  const double h = plot.height();
  const auto scale = [&](double v) { return g.max > 0 ? std::clamp(v / g.max, 0.0, 1.0) : 0.0; };
  const int n = g.count();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);

  // Gridlines and tick labels. Where two ticks read alike (half a minute and a
  // minute both round to "1m") only the upper, whose value the label names,
  // keeps it; both lines stay.
  const auto label = [&](size_t i) { return g.tickLabel ? g.tickLabel(g.ticks[i]) : QString::number(g.ticks[i]); };
  for (size_t i = 0; i < g.ticks.size(); ++i) {
    const double y = ChartPaint::crisp(plot.bottom() - h * scale(g.ticks[i]));
    p.setPen(ChartPaint::hairline(s.grid));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    const QString text = label(i);
    // Comparing with the next tick keeps the upper label only as long as the ticks ascend.
    if (i + 1 < g.ticks.size() && label(i + 1) == text) continue;
    ChartPaint::draw(p, ChartPaint::text(text, s.axisLabel, g.textScale), QPointF(plot.left() - BarGeometry::kLabelGap, y), 1,
                     0.5);
  }
  // The hover guide lies behind the bars.
  if (hovered && *hovered >= 0 && *hovered < n) {
    const double x = ChartPaint::crisp(g.cx(*hovered, plot));
    p.setPen(ChartPaint::hairline(s.guide));
    p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
  // Bars.
  const double w = g.barWidth(plot);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < n; ++i) {
    const double own = barProgress(progress, stagger, i, n);
    if (own <= 0) continue;
    const double value = (*g.values)[static_cast<size_t>(i)];
    // The value is scaled after the progress is applied, so a value above the maximum reaches the
    // top early: 150 of 100 is already clamped to full height at progress 0.8.
    const double top = plot.bottom() - h * scale(value * own);
    // Skips slivers, and with them the bars of zero values.
    if (plot.bottom() - top < kMinBarHeight) continue;
    const double x0 = g.cx(i, plot) - w / 2;
    const QColor colour = hovered == i ? s.accentStrong : s.accent;
    const auto topRounded = [&](double from, double to, double radius, const QColor& c) {
      p.setBrush(c);
      p.drawPath(kit::roundedRectPath(QRectF(x0, from, w, to - from), radius, radius, 0, 0));
    };
    if (!g.secondary) {
      // The radius never exceeds half the width or the height, so the corners fit: a bar 3 high
      // gets radius 3, not 4.
      topRounded(top, plot.bottom(), std::min({kMaxRadius, w / 2, plot.bottom() - top}), colour);
      continue;
    }
    // A secondary list shorter than the values counts as zero for the bars it doesn't reach.
    const double part = i < static_cast<int>(g.secondary->size()) ? (*g.secondary)[static_cast<size_t>(i)] : 0.0;
    // Capped at the whole, so the split can't lie above the bar's top.
    const double lower = std::min(part, value);
    const double u = plot.bottom() - h * scale(lower * own);
    // With the plot's bottom at 200, height 200 and maximum 100, a full-grown value of 60 with
    // part 40 has its top at 80 and its split at 120: the upper part runs from 80 to 118, the
    // lower from 120 to 200. With part 60 the upper height is −2 and only the lower part is drawn.
    const double upperHeight = (u - kSplitGap) - top;
    const bool upperDrawn = upperHeight > kMinBarHeight;
    if (upperDrawn) topRounded(top, u - kSplitGap, std::min({kMaxRadius, w / 2, upperHeight}), s.neutral);
    const double lowerHeight = plot.bottom() - u;
    if (lowerHeight > kMinBarHeight) {
      // The lower part has a flat top under an upper part and takes over the rounding when it
      // stands alone.
      topRounded(u, plot.bottom(), upperDrawn ? 0.0 : std::min({kMaxRadius, w / 2, lowerHeight}), colour);
    }
  }
  // Baseline.
  const double base = plot.bottom() + 0.5;
  p.setPen(ChartPaint::hairline(s.grid));
  p.drawLine(QPointF(plot.left(), base), QPointF(plot.right(), base));
  // X labels, centred under their bars but kept inside the chart, which clips what passes its edges.
  for (int l : labelIndexes) {
    if (l < 0 || l >= n) continue;
    const ChartLabel label = ChartPaint::text(labelFor ? labelFor(l) : QString(), s.axisLabel, g.textScale);
    // The inner maximum keeps the clamp's upper bound from falling below its lower one; a label
    // wider than the chart starts at 0.
    const double x = std::clamp(g.cx(l, plot) - label.size.width() / 2, 0.0, std::max(0.0, size.width() - label.size.width()));
    ChartPaint::draw(p, label, QPointF(x, plot.bottom() + kXLabelGap));
  }
  // Rules: the line at any progress, the chip and label fading in over the last quarter.
  const double f = ruleFade(progress);
  for (const ChartRule& rule : rules) {
    const double y = ChartPaint::crisp(plot.bottom() - h * scale(rule.value));
    p.setPen(ChartPaint::hairline(s.guide));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    const ChartLabel label = ChartPaint::text(rule.label, s.ruleLabel, g.textScale);
    // The chip adds 4 of padding on both sides, so starting 8 further left makes it end flush with
    // the plot's right edge. Vertically it ends 2 above the line: 6 up, less 2 × 2 of padding.
    const double x0 = plot.right() - label.size.width() - kChipRight;
    const double y0 = y - label.size.height() - kChipAbove;
    if (f > 0) {
      kit::drawBox(p, QRectF(x0, y0, label.size.width() + 2 * kChipPadX, label.size.height() + 2 * kChipPadY), kChipRadius,
                   kit::faded(s.surface, f));
      ChartPaint::draw(p, label, QPointF(x0 + kChipPadX, y0 + kChipPadY), 0, 0, f);
    }
  }
  // The callout stands above the bar's full height, not its animated one.
  if (calloutIndex && *calloutIndex >= 0 && *calloutIndex < n && calloutText && f > 0) {
    const ChartLabel label = ChartPaint::text(*calloutText, s.ruleLabel, g.textScale);
    const double x = g.cx(*calloutIndex, plot);
    const double cw = label.size.width();
    // The share of the label lying left of the bar's centre. In a chart 300 wide, a label of 60 is
    // centred, except that a bar at 20 gets 0 (20 − 30 is negative) and one at 280 gets 1 (310
    // passes the edge).
    const double ax = x - cw / 2 < 0 ? 0.0 : x + cw / 2 > size.width() ? 1.0 : 0.5;
    ChartPaint::draw(p, label, QPointF(x, g.y((*g.values)[static_cast<size_t>(*calloutIndex)], plot) - kCalloutAbove), ax, 1,
                     f);
  }
  p.restore();
}

}  // namespace vn::insightsscreen
