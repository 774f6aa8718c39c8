// The range bars control.
#include "desktop/features/insights/charts/vn_range_bars.h"

#include "desktop/features/insights/charts/chart_reveal.h"

#include <QPainter>

namespace vn::insightsscreen {

namespace {

// Lays out one bar per span over the band worked out from the spans and the marker, and wires up
// the tooltip, the spoken text and the reveal. All data arrives in the constructor. geometry() is
// then rebuilt from the stored band for each paint and each hover query, so bars and hit areas
// match.
constexpr int kRangeWidthHint = 480;

}  // namespace

// The initialisers depend on the member order: spec_ takes the moved spec first, and band_, spans_
// and reveal_ then read from spec_, because spec itself is already moved from. spans_ is a shared
// copy that each painter can hold without copying the vector.
VnRangeBars::VnRangeBars(Spec spec, QWidget* parent)
    : ChartView(parent),
      spec_(std::move(spec)),
      band_(SpanBand::around(spec_.spans, spec_.marker)),
      spans_(std::make_shared<const std::vector<SpanValue>>(spec_.spans)),
      reveal_(new ChartReveal(this, kChartMotion.barReveal(), spec_.revealKey.isEmpty()
                                                                   ? std::nullopt
                                                                   : std::optional<QString>(spec_.revealKey))) {
  setFixedHeight(kHeight);
  setAccessibleName(spec_.semanticLabel);
  ChartHoverSpec h;
  h.count = static_cast<int>(spec_.spans.size());
  h.hitTest = [this](QPointF at, QSizeF size) { return geometry().indexAt(at, size); };
  h.anchor = [this](int i, QSizeF size) {
    const SpanGeometry g = geometry();
    const QRectF plot = g.plot(size);
    const SpanValue& s = spec_.spans[static_cast<size_t>(i)];
    // A span may run backwards, so the tooltip is tied to the greater of its two ends, whichever
    // that is.
    return QPointF(g.cx(i, plot), g.y(std::max(s.start, s.end), plot));
  };
  h.tooltip = [this](int i) -> std::optional<ChartTip> {
    return ChartTip{spec_.spanTitle ? spec_.spanTitle(i) : QString(), spec_.spanDetail ? spec_.spanDetail(i) : QString()};
  };
  h.label = spec_.semanticLabel;
  h.describe = [this](int i) {
    return (spec_.spanLabel ? spec_.spanLabel(i) : QString()) + QStringLiteral(": ") +
           (spec_.spanTitle ? spec_.spanTitle(i) : QString()) + QStringLiteral(", ") +
           (spec_.spanDetail ? spec_.spanDetail(i) : QString());
  };
  enableHover()->setSpec(std::move(h));
}

SpanGeometry VnRangeBars::geometry() const {
  return SpanGeometry::make(static_cast<int>(spec_.spans.size()), band_.low, band_.high, style(), textScale());
}

std::optional<int> VnRangeBars::hovered() const { return hover()->shown(); }

SpanPainter VnRangeBars::painter() const {
  SpanPainter p;
  p.geometry = geometry();
  p.spans = spans_;
  p.progress = reveal_->progress();
  p.stagger = kChartMotion.staggerFraction();
  p.hovered = hover()->shown();
  p.reference = spec_.marker;
  p.referenceLabel = spec_.markerLabel;
  p.muted = spec_.highlighted;
  p.labelFor = spec_.spanLabel;
  return p;
}

void VnRangeBars::paintChart(QPainter& p, QSizeF size) const { painter().paint(p, size); }

QSize VnRangeBars::sizeHint() const { return {kRangeWidthHint, kHeight}; }

}  // namespace vn::insightsscreen
