// The heatmap control and its legend.
#include "desktop/features/insights/charts/vn_heatmap.h"

#include "desktop/features/insights/charts/chart_morph.h"
#include "desktop/features/insights/charts/chart_paint.h"
#include "desktop/features/insights/charts/chart_reveal.h"
#include "desktop/ui/kit/access/vn_semantics.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

namespace {

// Shows a grid of optional levels as a heatmap that can be hovered and walked by keyboard, and
// draws a separate colour legend. Data enters through setSpec, which sets the height, hands the
// cells to the morph and gives the hover a fresh set of callbacks. Each paint then builds a
// HeatPainter from the morph's current values, the reveal's progress and the hovered cell. Hit
// testing, tooltip anchors and painting all take their layout from geometry(), so they agree on
// where a cell lies.
constexpr int kHeatmapWidthHint = 600;

double widestLabel(const std::map<int, QString>& labels, const ChartStyle& style, double scale) {
  double widest = 0;
  for (const auto& [row, text] : labels) widest = std::max(widest, ChartPaint::text(text, style.axisLabel, scale).size.width());
  return widest;
}

}  // namespace

// The reveal and the morph read spec.revealKey here, before the body moves spec away, and a later
// setSpec does not change their key. enableHover has to come before setSpec, which ends by handing
// its callbacks to hover().
VnHeatmap::VnHeatmap(Spec spec, QWidget* parent)
    : ChartView(parent),
      reveal_(new ChartReveal(this, kChartMotion.heat, spec.revealKey.isEmpty() ? std::nullopt
                                                                                 : std::optional<QString>(spec.revealKey))),
      morph_(new ChartMorph(this, spec.revealKey.isEmpty() ? std::nullopt : std::optional<QString>(spec.revealKey))) {
  enableHover();
  setSpec(std::move(spec));
}

void VnHeatmap::setSpec(Spec spec) {
  spec_ = std::move(spec);
  // Larger text grows the band of hour labels under the grid.
  setFixedHeight(static_cast<int>(std::ceil(HeatGeometry::height() + ChartPaint::labelGrowth(style()->axisLabel, textScale()))));
  setAccessibleName(spec_.semanticLabel);
  morph_->set(ChartValues{spec_.cells, std::nullopt});
  ChartHoverSpec h;
  h.count = static_cast<int>(spec_.cells.size());
  h.hitTest = [this](QPointF at, QSizeF) -> std::optional<int> {
    const auto i = geometry().indexAt(at);
    // A point over a cell without a value counts as no hit, and so does an index past the end when
    // cells holds fewer entries than the grid.
    if (!i || *i >= static_cast<int>(spec_.cells.size()) || !spec_.cells[static_cast<size_t>(*i)]) return std::nullopt;
    return i;
  };
  h.anchor = [this](int i, QSizeF) {
    const QRectF c = geometry().cell(i);
    return QPointF(c.center().x(), c.top());
  };
  h.tooltip = [this](int i) -> std::optional<ChartTip> {
    if (!spec_.cells[static_cast<size_t>(i)]) return std::nullopt;
    return ChartTip{spec_.cellLabel ? spec_.cellLabel(i) : QString(), spec_.cellValue ? spec_.cellValue(i) : QString()};
  };
  h.label = spec_.semanticLabel;
  h.describe = [this](int i) {
    if (!spec_.cells[static_cast<size_t>(i)]) return QString();
    return (spec_.cellLabel ? spec_.cellLabel(i) : QString()) + QStringLiteral(", ") +
           (spec_.cellValue ? spec_.cellValue(i) : QString());
  };
  h.move = [this](int index, int key) { return move(spec_.cells, index, key); };
  hover()->setSpec(std::move(h));
}

// A nullopt result means the key is not handled here, while getting index back means no further
// cell was found. Rows follow each other without a break, so Right from index 23, the last hour of
// the first row, goes on to 24, the first hour of the next.
std::optional<int> VnHeatmap::move(const std::vector<std::optional<double>>& cells, int index, int key) {
  const int n = static_cast<int>(cells.size());
  const auto present = [&](int i) { return i >= 0 && i < n && cells[static_cast<size_t>(i)].has_value(); };
  int step = 0;
  switch (key) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -HeatGeometry::kColumns; break;
    case Qt::Key_Down: step = HeatGeometry::kColumns; break;
    case Qt::Key_Home:
      for (int i = 0; i < n; ++i) {
        if (present(i)) return i;
      }
      return -1;
    case Qt::Key_End:
      for (int i = n - 1; i >= 0; --i) {
        if (present(i)) return i;
      }
      return -1;
    default: return std::nullopt;
  }
  // Walks on in the same direction over gaps: with values only at 5 and 8, Right from 5 tries 6
  // and 7 and returns 8. step cannot be 0 here, as the keys that leave it at 0 have returned
  // above.
  for (int i = index + step; i >= 0 && i < n; i += step) {
    if (present(i)) return i;
  }
  return index;
}

HeatGeometry VnHeatmap::geometry() const {
  return HeatGeometry::forWidth(width(), widestLabel(spec_.rowLabels, *style(), textScale()));
}

std::optional<int> VnHeatmap::hovered() const { return hover()->shown(); }

HeatPainter VnHeatmap::painter() const {
  const auto& current = morph_->current();
  // The cells are copied only when the morph hands out a new value object; repaints for hover or
  // reveal share one vector. Holding the shared_ptr keeps the old object alive, so a new one
  // cannot reuse its address and be mistaken for it.
  if (levels_.first != current || !levels_.second) {
    levels_ = {current, std::make_shared<const std::vector<std::optional<double>>>(current->values)};
  }
  HeatPainter p;
  p.geometry = geometry();
  p.values = levels_.second;
  p.style = style();
  p.progress = reveal_->progress();
  p.window = kChartMotion.heatWindow();
  p.hovered = hover()->shown();
  p.rowLabels = spec_.rowLabels;
  p.hourLabels = HeatPainter::standardHourLabels();
  p.textScale = textScale();
  return p;
}

void VnHeatmap::paintChart(QPainter& p, QSizeF size) const { painter().paint(p, size); }

QSize VnHeatmap::sizeHint() const { return {kHeatmapWidthHint, height()}; }

HeatLegend::HeatLegend(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The heatmap says each cell's time; the legend is only seen.
  kit::excludeSemantics(this);
}

void HeatLegend::paint(QPainter& p, QSizeF size) const {
  const ChartStyleRef style = ChartTheme::of(this);
  const double scale = ChartView::textScale();
  const ChartLabel less = ChartPaint::text(QStringLiteral("Less"), style->axisLabel, scale);
  const ChartLabel more = ChartPaint::text(QStringLiteral("More"), style->axisLabel, scale);
  auto colours = std::make_shared<std::vector<QColor>>();
  colours->push_back(style->empty);
  for (const QColor& c : style->ramp) colours->push_back(c);
  const double middle = size.height() / 2;
  ChartPaint::draw(p, less, QPointF(0, middle), 0, 0.5);
  const double swatchX = less.size.width() + kGap;
  p.save();
  p.translate(swatchX, middle - SwatchPainter::kSide / 2);
  SwatchPainter{colours}.paint(p, QSizeF(SwatchPainter::widthFor(static_cast<int>(colours->size())), SwatchPainter::kSide));
  p.restore();
  ChartPaint::draw(p, more, QPointF(swatchX + SwatchPainter::widthFor(static_cast<int>(colours->size())) + kGap, middle), 0, 0.5);
}

QSize HeatLegend::sizeHint() const {
  const ChartStyleRef style = ChartTheme::of(this);
  const double scale = ChartView::textScale();
  const ChartLabel less = ChartPaint::text(QStringLiteral("Less"), style->axisLabel, scale);
  const ChartLabel more = ChartPaint::text(QStringLiteral("More"), style->axisLabel, scale);
  // Has to add up the same parts as paint: both words, two gaps and six swatches, the empty colour
  // plus a ramp of five. A ramp of another length needs this 6 changed too, since paint counts the
  // colours itself.
  const double width = less.size.width() + 2 * kGap + SwatchPainter::widthFor(6) + more.size.width();
  return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(std::max(less.size.height(), SwatchPainter::kSide))));
}

void HeatLegend::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p, size());
}

}  // namespace vn::insightsscreen
