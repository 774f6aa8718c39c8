// The insights charts.
#include "desktop/features/insights/insights_charts.h"

#include "desktop/features/insights/chart_style.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/vn_paint.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

using desktoptheme::VnMotion;

namespace {

// Paints the insights charts directly with QPainter: bars with an axis, rules and a tooltip, a
// sparkline, a meter, a ring and range bars. Each widget owns a ChartReveal, which the first
// showEvent starts; its ticks store the progress and ask for a repaint, and paintEvent turns that
// progress into bar heights, clip widths or arc lengths. NiceScale and spreadTicks choose the bar
// chart's axis steps and which bars get a label. In the bar chart, mouse and keyboard feed one
// hovered index that drives the guide, the stronger bar colour and the tooltip.
constexpr double kRevealStagger = 1.0 / 3.0;

double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

// Picks a step of 1, 2, 2.5, 5 or 10 times a power of ten that is at least a third of the top,
// which gives two or three intervals. With a maximum of 70, raw is 23.3, magnitude 10 and norm
// 2.33, so the step is 25 and the ticks are 0, 25, 50 and 75. minTop has to be above 0 when the
// maximum may be 0, as log10 needs a positive argument.
NiceScale NiceScale::of(double maxValue, double minTop) {
  const double top0 = std::max(finiteOr0(maxValue), minTop);
  const double raw = top0 / 3.0;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  const double multiplier = norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 2.5 ? 2.5 : norm <= 5 ? 5 : 10;
  const double step = multiplier * magnitude;
  // A hair below each step so float noise (0.30000000000000004 / 0.1) does not add one.
  const int n = static_cast<int>(std::ceil(top0 / step - 1e-9));
  NiceScale s;
  for (int i = 0; i <= n; ++i) s.ticks.push_back(i * step);
  s.top = n * step;
  return s;
}

// Measures in units so that ticks land on round multiples of unitStep: 200 with a unit of 60 and a
// minTop of 30 becomes 3.33, gets the ticks 0, 2, 4 and returns 0, 120, 240, where the plain scale
// would give 0, 100, 200. A maximum of one unit or less, or NaN, takes the plain scale.
NiceScale NiceScale::inUnits(double maxValue, double minTop, std::optional<double> unitStep) {
  if (!unitStep || *unitStep <= 0 || !(maxValue > *unitStep)) return of(maxValue, minTop);
  NiceScale s = of(maxValue / *unitStep, minTop / *unitStep);
  s.top *= *unitStep;
  for (double& t : s.ticks) t *= *unitStep;
  return s;
}

// Spreads the labels evenly with the first and last entry among them: 30 entries and 5 labels give
// 0, 7, 15, 22, 29. At least two steps are used, so that m - 1 is not 0. The check for a repeated
// index matters when count is 1 and maxLabels is 0, where both steps land on 0.
std::vector<int> spreadTicks(int count, int maxLabels) {
  std::vector<int> out;
  if (count <= 0) return out;
  if (count <= maxLabels) {
    for (int i = 0; i < count; ++i) out.push_back(i);
    return out;
  }
  const int m = std::max(maxLabels, 2);
  for (int i = 0; i < m; ++i) {
    const int index = static_cast<int>(std::llround(static_cast<double>(count - 1) * i / (m - 1)));
    if (out.empty() || out.back() != index) out.push_back(index);
  }
  return out;
}

ChartReveal::ChartReveal(QWidget* owner, std::chrono::milliseconds duration) : owner_(owner), duration_(duration) {
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  QObject::connect(&animation_, &QVariantAnimation::valueChanged, owner, [this](const QVariant& v) {
    progress_ = v.toDouble();
    owner_->update();
  });
}

// Runs once: showing the widget again does not replay it. The duration is asked from VnMotion at
// this point, and when it is 0 or less the chart jumps straight to its final state without
// starting the animation.
void ChartReveal::start() {
  if (started_) return;
  started_ = true;
  const auto duration = VnMotion::of(owner_, duration_);
  if (duration.count() <= 0) {
    progress_ = 1;
    owner_->update();
    return;
  }
  animation_.setDuration(static_cast<int>(duration.count()));
  animation_.start();
}

// The rules take part in the maximum, so a rule above every bar still lies on the scale. A chart
// without bars takes no focus, as the keys would have nothing to move between.
VnBarChart::VnBarChart(Spec spec, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), reveal_(this, kChartMotion.grow + kChartMotion.stagger) {
  double top0 = 0;
  for (double v : spec_.values) top0 = std::max(top0, finiteOr0(v));
  for (const ChartRule& r : spec_.rules) top0 = std::max(top0, r.value);
  scale_ = NiceScale::inUnits(top0, spec_.minTop, spec_.unitStep);
  setFixedHeight(spec_.height);
  setMouseTracking(true);
  setFocusPolicy(spec_.values.empty() ? Qt::NoFocus : Qt::StrongFocus);
  setAccessibleName(spec_.semanticLabel);
}

double VnBarChart::labelColumn() const {
  const ChartStyle style = chartStyleOf(this);
  double widest = 0;
  for (double t : scale_.ticks) {
    const QString text = spec_.tickLabel ? spec_.tickLabel(t) : QString::number(t);
    widest = std::max(widest, kit::measureText(text, style.axisLabel).width());
  }
  return widest + 10;
}

// The margins hold text drawn outside the plot: 24 below for the bar labels, and 22 above when
// there is a callout, which starts 20 above the top of its bar.
QRectF VnBarChart::plot() const {
  const double left = labelColumn();
  const double top = spec_.highlightLabel ? 22 : 8;
  return QRectF(QPointF(left, top), QPointF(width() - 4, height() - 24));
}

// The label strip below the bars counts as part of them. The clamp covers the right edge itself:
// with 7 slots of 50, a point 350 from the left gives 7, which becomes 6.
std::optional<int> VnBarChart::indexAt(QPointF pos) const {
  const int n = static_cast<int>(spec_.values.size());
  if (n == 0) return std::nullopt;
  const QRectF r = plot();
  if (pos.x() < r.left() || pos.x() > r.right() || pos.y() > r.bottom() + 24) return std::nullopt;
  const double slot = r.width() / n;
  return std::clamp(static_cast<int>(std::floor((pos.x() - r.left()) / slot)), 0, n - 1);
}

// The index has to be in range, since it goes to the text callbacks unchecked. The spoken
// description changes only while the chart has focus, so passing the mouse over an unfocused chart
// leaves it alone.
void VnBarChart::hover(std::optional<int> index) {
  if (hovered_ == index) return;
  hovered_ = index;
  if (index && hasFocus()) {
    const int i = *index;
    const QString spoken = (spec_.barLabel ? spec_.barLabel(i) : QString()) + QStringLiteral(": ") +
                           (spec_.valueText ? spec_.valueText(i) : QString());
    setAccessibleDescription(spoken);
  }
  update();
}

void VnBarChart::showEvent(QShowEvent* e) {
  reveal_.start();
  QWidget::showEvent(e);
}

void VnBarChart::mouseMoveEvent(QMouseEvent* e) { hover(indexAt(e->position())); }
void VnBarChart::leaveEvent(QEvent*) {
  if (!hasFocus()) hover(std::nullopt);
}
void VnBarChart::focusOutEvent(QFocusEvent*) { hover(std::nullopt); }

// With nothing selected, Left and Right both start at the first bar; at either end they stay put.
// Escape is used up only when it clears a selection, and otherwise goes on to the base class.
void VnBarChart::keyPressEvent(QKeyEvent* e) {
  const int n = static_cast<int>(spec_.values.size());
  if (n == 0) return QWidget::keyPressEvent(e);
  switch (e->key()) {
    case Qt::Key_Right: hover(hovered_ ? std::min(*hovered_ + 1, n - 1) : 0); return;
    case Qt::Key_Left: hover(hovered_ ? std::max(*hovered_ - 1, 0) : 0); return;
    case Qt::Key_Home: hover(0); return;
    case Qt::Key_End: hover(n - 1); return;
    case Qt::Key_Escape:
      if (hovered_) return hover(std::nullopt);
      break;
    default: break;
  }
  QWidget::keyPressEvent(e);
}

void VnBarChart::paintEvent(QPaintEvent*) {
  const ChartStyle style = chartStyleOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = plot();
  const double top = scale_.top > 0 ? scale_.top : 1;
  const auto yOf = [&](double v) { return r.bottom() - std::clamp(v / top, 0.0, 1.0) * r.height(); };
  // Grid and tick labels.
  for (double t : scale_.ticks) {
    // The half pixel centres a line one pixel wide on a pixel row, which keeps it sharp under
    // antialiasing. The line at 0 is left to the baseline, drawn later over the feet of the bars.
    const double y = std::round(yOf(t)) + 0.5;
    if (t > 0) {
      p.setPen(QPen(style.grid, 1));
      p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
    const QString text = spec_.tickLabel ? spec_.tickLabel(t) : QString::number(t);
    kit::drawText(p, QRectF(0, y - 9, r.left() - 10, 18), Qt::AlignRight | Qt::AlignVCenter, text, style.axisLabel, false);
  }
  const int n = static_cast<int>(spec_.values.size());
  const double slot = n > 0 ? r.width() / n : 0;
  // Takes the least of 24, 72 % of the slot and the slot less 2: a slot of 50 gives 24, one of 10
  // gives 7.2, one of 4 gives 2. Crowded slots still get 1.
  const double barWidth = std::max(1.0, std::min({24.0, 0.72 * slot, slot - 2}));
  // Hover guide.
  if (hovered_) {
    const double x = r.left() + slot * (*hovered_ + 0.5);
    p.setPen(QPen(style.guide, 1, Qt::DashLine));
    p.drawLine(QPointF(std::round(x) + 0.5, r.top()), QPointF(std::round(x) + 0.5, r.bottom()));
  }
  // Bars, staggered in from the left.
  const double progress = reveal_.progress();
  for (int i = 0; i < n; ++i) {
    // Starts are spread over the first third and each bar runs for two thirds, so the last one
    // ends at 1. Of 7 bars, the middle one starts at 1/6 and is done at 5/6.
    const double start = n > 1 ? kRevealStagger * i / (n - 1) : 0;
    const double local = ChartMotion::curve(std::clamp((progress - start) / (1 - kRevealStagger), 0.0, 1.0));
    const double v = finiteOr0(spec_.values[static_cast<size_t>(i)]) * local;
    if (v <= 0) continue;
    const double x = r.left() + slot * i + (slot - barWidth) / 2;
    const double y = yOf(v);
    const double h = std::max(1.0, r.bottom() - y);
    QPainterPath bar;
    const double radius = std::min({3.0, barWidth / 2, h / 2});
    // The rounded rectangle reaches one radius below the baseline and the clip cuts that part off,
    // so only the top corners look round.
    bar.addRoundedRect(QRectF(x, r.bottom() - h, barWidth, h + radius), radius, radius);
    p.save();
    p.setClipRect(QRectF(x - 1, r.top() - 30, barWidth + 2, r.bottom() - r.top() + 30));
    p.fillPath(bar, hovered_ == i ? style.accentStrong : style.accent);
    p.restore();
  }
  // Baseline.
  p.setPen(QPen(style.grid, 1));
  p.drawLine(QPointF(r.left(), std::round(r.bottom()) + 0.5), QPointF(r.right(), std::round(r.bottom()) + 0.5));
  // Bar labels.
  for (int i : spreadTicks(n, spec_.maxBarLabels)) {
    const QString text = spec_.barLabel ? spec_.barLabel(i) : QString();
    const double cx = r.left() + slot * (i + 0.5);
    const double w = kit::measureText(text, style.axisLabel).width();
    // Centred on the bar but pushed inward at the widget's edges. The inner max keeps the upper
    // bound from falling below 0 when the text is wider than the widget, as std::clamp requires.
    const double x = std::clamp(cx - w / 2, 0.0, std::max(0.0, width() - w));
    kit::drawText(p, QRectF(x, r.bottom() + 6, w + 1, 18), Qt::AlignLeft | Qt::AlignVCenter, text, style.axisLabel, false);
  }
  // Rules fade in over the last quarter of the reveal.
  const double ruleAlpha = std::clamp((progress - 0.75) / 0.25, 0.0, 1.0);
  for (const ChartRule& rule : spec_.rules) {
    const double y = std::round(yOf(rule.value)) + 0.5;
    p.setPen(QPen(kit::faded(style.guide, ruleAlpha), 1, Qt::DashLine));
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    const QSizeF size = kit::measureText(rule.label, style.ruleLabel);
    const QRectF chip(r.right() - size.width() - 8, y - size.height() / 2 - 2, size.width() + 8, size.height() + 4);
    kit::drawBox(p, chip, 4, kit::faded(style.surface, ruleAlpha));
    kit::drawText(p, chip, Qt::AlignCenter, rule.label, style.ruleLabel.withColor(kit::faded(style.ruleLabel.color, ruleAlpha)),
                  false);
  }
  // Callout over the highlighted bar.
  if (spec_.highlightIndex && spec_.highlightLabel && *spec_.highlightIndex >= 0 && *spec_.highlightIndex < n) {
    const int i = *spec_.highlightIndex;
    // Follows the progress of the whole chart, not the staggered start of its own bar.
    const double v = finiteOr0(spec_.values[static_cast<size_t>(i)]) * ChartMotion::curve(progress);
    const double cx = r.left() + slot * (i + 0.5);
    const double w = kit::measureText(*spec_.highlightLabel, style.ruleLabel).width();
    const double x = std::clamp(cx - w / 2, 0.0, std::max(0.0, width() - w));
    kit::drawText(p, QRectF(x, yOf(v) - 20, w + 1, 18), Qt::AlignLeft | Qt::AlignVCenter, *spec_.highlightLabel,
                  style.ruleLabel, false);
  }
  // Tooltip.
  if (hovered_) {
    const int i = *hovered_;
    const QString title = spec_.valueText ? spec_.valueText(i) : QString();
    const QString detail = spec_.detailText ? spec_.detailText(i) : QString();
    const QSizeF t = kit::measureText(title, style.tooltipTitle), d = kit::measureText(detail, style.tooltipBody);
    const double w = std::max(t.width(), d.width()) + 20, h = t.height() + d.height() + 14;
    const QPointF anchor(r.left() + slot * (i + 0.5), yOf(finiteOr0(spec_.values[static_cast<size_t>(i)])));
    const double x = std::clamp(anchor.x() - w / 2, 0.0, std::max(0.0, width() - w));
    double y = anchor.y() - h - 10;
    // Goes below the anchor when there is too little room above: with the anchor at 30 and a
    // height of 50, y would be -30 and becomes 40.
    if (y < -8) y = anchor.y() + 10;
    kit::drawBox(p, QRectF(x, y, w, h), 8, style.tooltipFill);
    kit::drawText(p, QRectF(x + 10, y + 7, w - 20, t.height()), Qt::AlignLeft | Qt::AlignVCenter, title, style.tooltipTitle, false);
    kit::drawText(p, QRectF(x + 10, y + 7 + t.height(), w - 20, d.height()), Qt::AlignLeft | Qt::AlignVCenter, detail,
                  style.tooltipBody, false);
  }
  if (hasFocus()) {
    p.setPen(QPen(style.accent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  }
}

VnSparkline::VnSparkline(std::vector<double> values, int height, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), reveal_(this, kChartMotion.spark) {
  setFixedHeight(height);
}

void VnSparkline::showEvent(QShowEvent* e) {
  reveal_.start();
  QWidget::showEvent(e);
}

void VnSparkline::paintEvent(QPaintEvent*) {
  if (values_.size() < 2) return;
  const ChartStyle style = chartStyleOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Keeps the division in point defined when all values are 0; the line then runs flat along the
  // bottom.
  double top = 1e-9;
  for (double v : values_) top = std::max(top, finiteOr0(v));
  const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
  QPainterPath line;
  const size_t n = values_.size();
  const double progress = ChartMotion::curve(reveal_.progress());
  const auto point = [&](size_t i) {
    return QPointF(r.left() + r.width() * static_cast<double>(i) / static_cast<double>(n - 1),
                   r.bottom() - finiteOr0(values_[i]) / top * r.height());
  };
  line.moveTo(point(0));
  for (size_t i = 1; i < n; ++i) line.lineTo(point(i));
  p.save();
  // The full line is drawn each time and the clip uncovers it from the left, so its shape does not
  // change during the reveal.
  p.setClipRect(QRectF(0, 0, width() * progress, height()));
  p.setPen(QPen(style.neutral, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(line);
  p.restore();
  if (reveal_.progress() >= 0.97) {
    const QPointF end = point(n - 1);
    p.setPen(Qt::NoPen);
    p.setBrush(style.surface);
    p.drawEllipse(end, 4.5, 4.5);
    p.setBrush(style.accent);
    p.drawEllipse(end, 3, 3);
  }
}

// The delay stops at 0.9 so that 1 - delay_, a divisor in paintEvent, cannot reach 0.
VnMeter::VnMeter(double fraction, int height, double delay, QWidget* parent)
    : QWidget(parent),
      fraction_(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0),
      delay_(std::clamp(delay, 0.0, 0.9)),
      reveal_(this, kChartMotion.grow) {
  setFixedHeight(height);
}

void VnMeter::showEvent(QShowEvent* e) {
  reveal_.start();
  QWidget::showEvent(e);
}

void VnMeter::paintEvent(QPaintEvent*) {
  const ChartStyle style = chartStyleOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  kit::drawBox(p, r, r.height() / 2, style.empty);
  const double t = ChartMotion::curve(std::clamp((reveal_.progress() - delay_) / (1 - delay_), 0.0, 1.0));
  if (fraction_ <= 0 || t <= 0) return;
  // Never narrower than it is high, so both ends stay round: 1 % of 200 would be 2, but a meter 6
  // high shows 6.
  const double w = std::max(r.height(), r.width() * fraction_ * t);
  kit::drawBox(p, QRectF(r.left(), r.top(), w, r.height()), r.height() / 2, style.accent);
}

VnRing::VnRing(double fraction, int diameter, QString label, QWidget* parent)
    : QWidget(parent),
      fraction_(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0),
      label_(std::move(label)),
      reveal_(this, kChartMotion.ring) {
  setFixedSize(diameter, diameter);
  setAccessibleName(label_);
}

void VnRing::showEvent(QShowEvent* e) {
  reveal_.start();
  QWidget::showEvent(e);
}

void VnRing::paintEvent(QPaintEvent*) {
  const ChartStyle style = chartStyleOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double stroke = std::max(4.0, width() / 10.0);
  // A pen is centred on its path, so half the stroke is taken off each side to keep the ring
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  p.setPen(QPen(style.empty, stroke));
  p.drawEllipse(box);
  const double sweep = fraction_ * ChartMotion::curve(reveal_.progress());
  if (sweep > 0) {
    p.setPen(QPen(style.accent, stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. The start is
    // thus twelve o'clock and the minus turns clockwise; a quarter gives -1440.
    p.drawArc(box, 90 * 16, -static_cast<int>(std::round(sweep * 360 * 16)));
  }
  if (!label_.isEmpty()) {
    kit::drawText(p, rect(), Qt::AlignCenter, label_, style.ruleLabel, false);
  }
}

}  // namespace vn::insightsscreen

namespace vn::insightsscreen {

VnRangeBars::VnRangeBars(std::vector<Span> spans, double marker, QString markerLabel, std::vector<int> highlighted,
                         int height, QWidget* parent)
    : QWidget(parent),
      spans_(std::move(spans)),
      marker_(std::isfinite(marker) ? std::clamp(marker, 0.0, 1.0) : 0.0),
      markerLabel_(std::move(markerLabel)),
      highlighted_(std::move(highlighted)),
      reveal_(this, kChartMotion.grow + kChartMotion.stagger) {
  setFixedHeight(height);
}

void VnRangeBars::showEvent(QShowEvent* e) {
  reveal_.start();
  QWidget::showEvent(e);
}

void VnRangeBars::paintEvent(QPaintEvent*) {
  const ChartStyle style = chartStyleOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double left = 44;
  const QRectF r(QPointF(left, 8), QPointF(width() - 4, height() - 8));
  const auto yOf = [&](double f) { return r.bottom() - f * r.height(); };
  for (int pct = 0; pct <= 100; pct += 20) {
    const double y = std::round(yOf(pct / 100.0)) + 0.5;
    p.setPen(QPen(style.grid, 1));
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    kit::drawText(p, QRectF(0, y - 9, left - 8, 18), Qt::AlignRight | Qt::AlignVCenter, QString::number(pct) + u'%',
                  style.axisLabel, false);
  }
  const int n = static_cast<int>(spans_.size());
  const double slot = n > 0 ? r.width() / n : 0;
  const double barWidth = std::max(1.0, std::min({24.0, 0.72 * slot, slot - 2}));
  const double progress = reveal_.progress();
  for (int i = 0; i < n; ++i) {
    const double start = n > 1 ? kRevealStagger * i / (n - 1) : 0;
    const double t = ChartMotion::curve(std::clamp((progress - start) / (1 - kRevealStagger), 0.0, 1.0));
    if (t <= 0) continue;
    const Span& s = spans_[static_cast<size_t>(i)];
    const double lo = std::clamp(std::min(s.from, s.to), 0.0, 1.0), hi = std::clamp(std::max(s.from, s.to), 0.0, 1.0);
    // Each bar grows from its middle: a span from 0.2 to 0.4 has mid 0.3 and half 0.1, so when t
    // is 0.5 it covers 0.25 to 0.35.
    const double mid = (lo + hi) / 2, half = (hi - lo) / 2 * t;
    double top = yOf(mid + half), bottom = yOf(mid - half);
    // A span that starts and ends at the same place would have no height, so it gets 4 pixels
    // around its centre.
    if (bottom - top < 4) {
      const double c = (top + bottom) / 2;
      top = c - 2;
      bottom = c + 2;
    }
    const bool again = std::find(highlighted_.begin(), highlighted_.end(), i) != highlighted_.end();
    const double x = r.left() + slot * i + (slot - barWidth) / 2;
    kit::drawBox(p, QRectF(x, top, barWidth, bottom - top), std::min(3.0, barWidth / 2), again ? style.neutral : style.accent);
  }
  const double my = std::round(yOf(marker_)) + 0.5;
  p.setPen(QPen(style.guide, 1, Qt::DashLine));
  p.drawLine(QPointF(r.left(), my), QPointF(r.right(), my));
  if (!markerLabel_.isEmpty()) {
    const QSizeF size = kit::measureText(markerLabel_, style.ruleLabel);
    // The label sits above the line and stops at the widget's top when the marker is close to 100
    // %.
    const QRectF chip(r.right() - size.width() - 8, std::max(0.0, my - size.height() - 4), size.width() + 8, size.height() + 2);
    kit::drawBox(p, chip, 4, style.surface);
    kit::drawText(p, chip, Qt::AlignCenter, markerLabel_, style.ruleLabel, false);
  }
}

}  // namespace vn::insightsscreen
