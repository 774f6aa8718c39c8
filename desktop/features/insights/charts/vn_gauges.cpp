// Ring, meter and sparkline controls.
#include "desktop/features/insights/charts/vn_gauges.h"

#include "desktop/features/insights/charts/chart_morph.h"
#include "desktop/features/insights/charts/chart_paint.h"
#include "desktop/features/insights/charts/chart_reveal.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

// Clamps a gauge value to 0..1 and turns NaN or infinity into 0, which the ring and meter
// constructors rely on before they hand the value to their morph. The ring, meter and sparkline
// controls below share one pattern: the constructor sets up a reveal and a morph under the same
// key, and painter() combines the two into a plain painter for the current frame. The ring and
// meter scale their fraction by the eased reveal, whereas the sparkline passes it on as the drawn
// share of its line.
double cleanFraction(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

// spec has been moved from by the time the reveal and morph are made, so they read the key from
// spec_, which must therefore be initialised before them.
VnRing::VnRing(Spec spec, QWidget* parent)
    : ChartView(parent),
      spec_(std::move(spec)),
      reveal_(new ChartReveal(this, kChartMotion.ring, spec_.revealKey)),
      morph_(new ChartMorph(this, spec_.revealKey)) {
  spec_.value = cleanFraction(spec_.value);
  setFixedSize(spec_.size, spec_.size);
  setAccessibleName(spec_.semanticLabel);
  morph_->set(ChartValues::of({spec_.value}));
}

RingPainter VnRing::painter() const {
  const ChartStyleRef s = style();
  const double shown = morph_->current()->values.empty() ? 0.0 : morph_->current()->values.front().value_or(0.0);
  // A value of 0.8 at an eased reveal of 0.5 shows 0.4. The braces fill the fields in declared
  // order, track before fill, and swapping these two colours would still compile.
  return {shown * ChartMotion::curve(reveal_->progress()), s->empty, s->accent, spec_.strokeWidth};
}

void VnRing::paintChart(QPainter& p, QSizeF size) const {
  painter().paint(p, size);
  if (!spec_.centre) return;
  const ChartStyleRef s = style();
  const ChartLabel label = ChartPaint::text(*spec_.centre, spec_.centreStyle.value_or(s->ruleLabel), textScale());
  ChartPaint::draw(p, label, QPointF(size.width() / 2, size.height() / 2), 0.5, 0.5);
}

double VnMeter::revealShare(double t, double delay) {
  // Returning here also covers a delay of 1, which would otherwise divide by zero below.
  if (t >= 1) return 1;
  // The time after the delay is stretched back to 0..1: with delay 0.2, t = 0.6 gives 0.5.
  const double u = delay > 0 ? std::clamp((t - delay) / (1 - delay), 0.0, 1.0) : std::clamp(t, 0.0, 1.0);
  return ChartMotion::curve(u);
}

VnMeter::VnMeter(Spec spec, QWidget* parent)
    : ChartView(parent),
      spec_(std::move(spec)),
      reveal_(new ChartReveal(this, kChartMotion.grow, spec_.revealKey)),
      morph_(new ChartMorph(this, spec_.revealKey)) {
  spec_.value = cleanFraction(spec_.value);
  // Finiteness is tested first because clamp lets NaN through.
  spec_.delay = std::clamp(std::isfinite(spec_.delay) ? spec_.delay : 0.0, 0.0, 1.0);
  setFixedHeight(spec_.height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  morph_->set(ChartValues::of({spec_.value}));
}

MeterPainter VnMeter::painter() const {
  const ChartStyleRef s = style();
  const double shown = morph_->current()->values.empty() ? 0.0 : morph_->current()->values.front().value_or(0.0);
  return {shown * revealShare(reveal_->progress(), spec_.delay), s->empty, spec_.color.value_or(s->accent)};
}

void VnMeter::paintChart(QPainter& p, QSizeF size) const { painter().paint(p, size); }

VnSparkline::VnSparkline(std::vector<std::optional<double>> values, QString revealKey, QWidget* parent)
    : ChartView(parent),
      values_(std::move(values)),
      top_(SparkPainter::topOf(values_)),
      reveal_(new ChartReveal(this, kChartMotion.spark,
                              revealKey.isEmpty() ? std::nullopt : std::optional<QString>(revealKey))),
      morph_(new ChartMorph(this, revealKey.isEmpty() ? std::nullopt : std::optional<QString>(revealKey))) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  morph_->set(ChartValues{values_, top_});
}

SparkPainter VnSparkline::painter() const {
  const auto& current = morph_->current();
  // SparkPainter::shouldRepaint compares the list by pointer. Keeping one list per morph step lets
  // an unchanged step compare equal, where a fresh copy on each call would look like new data.
  if (shown_.first != current || !shown_.second) {
    shown_ = {current, std::make_shared<const std::vector<std::optional<double>>>(current->values)};
  }
  return {shown_.second, current->top.value_or(top_), ChartMotion::curve(reveal_->progress()), style()};
}

void VnSparkline::paintChart(QPainter& p, QSizeF size) const { painter().paint(p, size); }

}  // namespace vn::insightsscreen
