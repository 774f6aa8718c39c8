// The bar chart control.
#include "desktop/features/insights/charts/vn_bar_chart.h"

#include "desktop/features/insights/charts/chart_morph.h"
#include "desktop/features/insights/charts/chart_reveal.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

namespace {

// Holds a chart's spec and feeds it to the animation, hover and painting helpers. setSpec()
// derives the scale, hands the new bars and parts to two morphs and renews the hover callbacks.
// geometry() then builds the current frame from the morphed values, and painting, hit testing and
// tooltip anchors share it, so the pointer meets the bars where they are drawn even while they
// move.
constexpr double kWidthHint = 320;

}  // namespace

NiceScale VnBarChart::scaleOf(const Spec& spec) {
  double top0 = 0;
  for (double v : spec.values) {
    // NaN and infinity are left out, as one such value would spoil the scale for the other bars.
    if (std::isfinite(v)) top0 = std::max(top0, v);
  }
  for (const ChartRule& r : spec.rules) top0 = std::max(top0, r.value);
  return NiceScale::inUnits(top0, spec.minTop, spec.unitStep);
}

// The initialisers still read spec.revealKey, so spec is moved in the body and not before. An
// empty key is passed on as no key, and the parts add a suffix so that the two morphs do not share
// one.
VnBarChart::VnBarChart(Spec spec, QWidget* parent)
    : ChartView(parent),
      reveal_(new ChartReveal(this, kChartMotion.barReveal(), spec.revealKey.isEmpty() ? std::nullopt
                                                                                         : std::optional<QString>(spec.revealKey))),
      bars_(new ChartMorph(this, spec.revealKey.isEmpty() ? std::nullopt : std::optional<QString>(spec.revealKey))),
      parts_(new ChartMorph(this, spec.revealKey.isEmpty() ? std::nullopt
                                                            : std::optional<QString>(spec.revealKey + QStringLiteral("-parts")))) {
  enableHover();
  setSpec(std::move(spec));
}

void VnBarChart::setSpec(Spec spec) {
  spec_ = std::move(spec);
  // Must come before the morphs are set, since both take the new top. Bars and their parts get the
  // same top and so stay in proportion.
  scale_ = scaleOf(spec_);
  setFixedHeight(spec_.height);
  setAccessibleName(spec_.semanticLabel);
  bars_->set(ChartValues::of(spec_.values, scale_.top));
  // Without part values the morph gets an empty list, and geometry() passes null for the parts.
  parts_->set(ChartValues::of(spec_.partValues.value_or(std::vector<double>{}), scale_.top));
  applyHover();
}

void VnBarChart::applyHover() {
  ChartHoverSpec h;
  h.count = static_cast<int>(spec_.values.size());
  // These callbacks read the geometry and the spec when called, so they follow a running morph.
  h.hitTest = [this](QPointF at, QSizeF size) { return geometry().indexAt(at, size); };
  h.anchor = [this](int i, QSizeF size) { return geometry().barTop(i, size); };
  h.tooltip = [this](int i) -> std::optional<ChartTip> {
    return ChartTip{spec_.valueText ? spec_.valueText(i) : QString(), spec_.detailText ? spec_.detailText(i) : QString()};
  };
  h.label = spec_.semanticLabel;
  h.describe = [this](int i) {
    return (spec_.barLabel ? spec_.barLabel(i) : QString()) + QStringLiteral(": ") +
           (spec_.valueText ? spec_.valueText(i) : QString());
  };
  hover()->setSpec(std::move(h));
}

std::optional<int> VnBarChart::hovered() const { return hover()->shown(); }

double VnBarChart::revealProgress() const { return reveal_->progress(); }

ChartNumbers VnBarChart::numbers(const ChartMorph& morph, std::pair<std::shared_ptr<const ChartValues>, ChartNumbers>& cache) const {
  const auto& current = morph.current();
  // The morph's current values are recognised by pointer, so repeated calls within one step reuse
  // the converted list instead of copying it for each paint or pointer move.
  if (cache.first != current || !cache.second) cache = {current, std::make_shared<const std::vector<double>>(current->numbers())};
  return cache.second;
}

BarGeometry VnBarChart::geometry() const {
  // The top moves together with the bars, while the ticks already come from the new scale.
  const double top = bars_->current()->top.value_or(scale_.top);
  return BarGeometry::make(numbers(*bars_, barNumbers_), spec_.partValues ? numbers(*parts_, partNumbers_) : nullptr, top,
                           scale_.ticks, spec_.tickLabel, style(), textScale(), spec_.highlightLabel.has_value());
}

BarPainter VnBarChart::painter(QSizeF) const {
  BarPainter p;
  p.geometry = geometry();
  p.progress = reveal_->progress();
  p.stagger = kChartMotion.staggerFraction();
  p.hovered = hover()->shown();
  p.rules = spec_.rules;
  p.labelIndexes = spreadTicks(static_cast<int>(spec_.values.size()), spec_.maxBarLabels);
  p.labelFor = spec_.barLabel;
  p.calloutIndex = spec_.highlightIndex;
  p.calloutText = spec_.highlightLabel;
  return p;
}

void VnBarChart::paintChart(QPainter& p, QSizeF size) const { painter(size).paint(p, size); }

QSize VnBarChart::sizeHint() const { return {static_cast<int>(kWidthHint), spec_.height}; }

}  // namespace vn::insightsscreen
