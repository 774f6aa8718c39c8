// Chart hover, keys, tooltip and the chart's accessible node.
#include "desktop/features/insights/charts/chart_hover.h"

#include "desktop/features/insights/charts/chart_paint.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/access/vn_semantics.h"
#include "desktop/ui/kit/text/vn_text_scale.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vn::insightsscreen {

namespace {

// The chart as one node: its label, and the hovered item as its value.
class ChartAccessible final : public QAccessibleWidget {
 public:
  explicit ChartAccessible(ChartView* view) : QAccessibleWidget(view, QAccessible::Chart), view_(view) {}
  QString text(QAccessible::Text t) const override {
    // Null for a chart that never called `enableHover`; its name then comes from the widget and
    // its value is empty.
    ChartHover* hover = view_->hover();
    if (t == QAccessible::Name) return hover ? hover->spec().label : view_->accessibleName();
    if (t == QAccessible::Value) return hover ? hover->value() : QString();
    return QAccessibleWidget::text(t);
  }
  // The painted chart has no parts of its own to read.
  int childCount() const override { return 0; }
  // A chart with nothing to say (a meter, a sparkline) is left out of what a screen reader walks.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (!view_->hover() && view_->accessibleName().isEmpty()) s.invisible = true;
    return s;
  }

 private:
  ChartView* view_;
};

// Qt offers the factory other objects as well, so null for what isn't a `ChartView` leaves them to
// other factories. The cast also accepts every subclass.
QAccessibleInterface* chartAccessibleFactory(const QString&, QObject* object) {
  if (auto* view = dynamic_cast<ChartView*>(object)) return new ChartAccessible(view);
  return nullptr;
}

void installChartAccessible() {
  // A function-local static runs its initialiser once, so the factory is installed a single time
  // although each chart's constructor calls this.
  static const bool installed = [] {
    QAccessible::installFactory(chartAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

ChartTooltip::ChartTooltip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chart-tooltip"));
  // The chart itself reads out the hovered item.
  kit::excludeSemantics(this);
  // The tooltip can lie under the pointer. If it took mouse events, the chart would get a leave
  // event, drop its hover and hide the tooltip again.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

// Also used by `placeTooltip`, so position and widget size come from the same measure. A title of
// 80 × 16 over a detail of 50 × 14 gives 104 × 46.
QSizeF ChartTooltip::sizeFor(const ChartTip& tip, const ChartStyle& style, double textScale) {
  const ChartLabel title = ChartPaint::text(tip.title, style.tooltipTitle, textScale);
  const ChartLabel detail = ChartPaint::text(tip.detail, style.tooltipBody, textScale);
  return {std::max(title.size.width(), detail.size.width()) + 2 * kInsetX,
          title.size.height() + detail.size.height() + 2 * kInsetY};
}

void ChartTooltip::setTip(const ChartTip& tip, ChartStyleRef style, double textScale) {
  tip_ = tip;
  style_ = std::move(style);
  textScale_ = textScale;
  // `toSize` rounds to the nearest pixel and can round down; the extra pixel keeps a fractional
  // size from being cut, as 46.4 becomes 47.
  resize(sizeFor(tip_, *style_, textScale_).toSize() + QSize(1, 1));
  update();
}

void ChartTooltip::paint(QPainter& p, QSizeF size) const {
  // No style is set before the first `setTip`.
  if (!style_) return;
  kit::drawBox(p, QRectF(QPointF(0, 0), size), kRadius, style_->tooltipFill);
  const ChartLabel title = ChartPaint::text(tip_.title, style_->tooltipTitle, textScale_);
  const ChartLabel detail = ChartPaint::text(tip_.detail, style_->tooltipBody, textScale_);
  ChartPaint::draw(p, title, QPointF(kInsetX, kInsetY));
  ChartPaint::draw(p, detail, QPointF(kInsetX, kInsetY + title.size.height()));
}

void ChartTooltip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p, size());
}

ChartHover::ChartHover(QWidget* owner) : QObject(owner), owner_(owner) {
  // Without tracking, Qt sends move events only while a button is held.
  owner_->setMouseTracking(true);
  owner_->installEventFilter(this);
  owner_->setFocusPolicy(Qt::NoFocus);
}

// The tooltip is a child of the window, not of the chart, so it wouldn't go with the chart by
// itself. The `QPointer` is null if the window has already deleted it.
ChartHover::~ChartHover() { delete tooltip_.data(); }

// The hovered index is kept across specs and checked again by `shown`: with item 6 hovered, a drop
// from 7 items to 5 hides the tooltip. A chart without items can't take focus.
void ChartHover::setSpec(ChartHoverSpec spec) {
  spec_ = std::move(spec);
  owner_->setFocusPolicy(spec_.count > 0 ? Qt::StrongFocus : Qt::NoFocus);
  owner_->setAccessibleName(spec_.label);
  placeTooltip();
  owner_->update();
}

std::optional<int> ChartHover::shown() const {
  if (!hovered_ || *hovered_ >= spec_.count || *hovered_ < 0) return std::nullopt;
  return hovered_;
}

QString ChartHover::value() const {
  const auto index = shown();
  return index && spec_.describe ? spec_.describe(*index) : QString();
}

void ChartHover::set(std::optional<int> index) {
  // Pointer moves within one item end here, so they cause no repeated announcement or repaint.
  if (index == hovered_) return;
  // Assigned first, because the tooltip and the announcement read it through `shown`.
  hovered_ = index;
  placeTooltip();
  announce();
  owner_->update();
}

// The result may be −1 or `count`; `onKey` clamps it.
std::optional<int> ChartHover::defaultMove(int index, int key, int count) {
  switch (key) {
    case Qt::Key_Left: return index - 1;
    case Qt::Key_Right: return index + 1;
    case Qt::Key_Home: return 0;
    case Qt::Key_End: return count - 1;
    default: return std::nullopt;
  }
}

QPointF ChartHover::tooltipPosition(QPointF anchor, QSizeF tooltip, QSizeF chart) {
  // The tooltip stays within the chart's width, and one wider than the chart starts at 0.
  const double x = std::clamp(anchor.x() - tooltip.width() / 2, 0.0, std::max(0.0, chart.width() - tooltip.width()));
  double y = anchor.y() - tooltip.height() - kTooltipGap;
  // With a tooltip 46 high, an anchor at y = 50 gives −6, which may stand; an anchor at 30 gives
  // −26, so the tooltip goes below, at 40.
  if (y < -kTooltipOverhang) y = anchor.y() + kTooltipGap;
  return {x, y};
}

bool ChartHover::onKey(QKeyEvent* event) {
  if (spec_.count <= 0) return false;
  if (event->key() == Qt::Key_Escape) {
    // With nothing to clear, Escape is passed on, so that something around the chart can still use
    // it.
    if (!hovered_) return false;
    set(std::nullopt);
    return true;
  }
  const int current = hovered_.value_or(-1);
  const int from = std::max(current, 0);
  // Asked even when nothing is hovered, since the answer also tells whether the key is one the
  // chart handles.
  const std::optional<int> next =
      spec_.move ? spec_.move(from, event->key()) : defaultMove(from, event->key(), spec_.count);
  if (!next) return false;
  int index = *next;
  // The first key enters the chart instead of stepping: Right lands on item 0, not 1, and End on
  // the last.
  if (!hovered_) index = event->key() == Qt::Key_End ? spec_.count - 1 : 0;
  set(std::clamp(index, 0, spec_.count - 1));
  return true;
}

bool ChartHover::eventFilter(QObject* watched, QEvent* event) {
  // Only a handled key press is swallowed; for the other events the result is false, so the owner
  // still gets them.
  if (watched != owner_) return false;
  switch (event->type()) {
    case QEvent::MouseMove: {
      // A point that hits nothing, or a spec without items or hit test, clears the hover.
      const auto* e = static_cast<QMouseEvent*>(event);
      set(spec_.hitTest && spec_.count > 0 ? spec_.hitTest(e->position(), owner_->size()) : std::nullopt);
      break;
    }
    case QEvent::Leave:
      // While the chart has focus the item stays, so the keys can go on from it; losing focus
      // clears it.
      if (!focused_) set(std::nullopt);
      break;
    case QEvent::KeyPress: return onKey(static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn: {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      focused_ = true;
      // A click focuses the chart without the border. `OtherFocusReason` counts as keyboard
      // because it is what a plain `setFocus()` call reports.
      keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
                       reason == Qt::OtherFocusReason;
      owner_->update();
      break;
    }
    case QEvent::FocusOut:
      focused_ = false;
      keyboardFocus_ = false;
      set(std::nullopt);
      owner_->update();
      break;
    case QEvent::Resize:
    case QEvent::Move: placeTooltip(); break;
    case QEvent::Hide:
      // As a child of the window, the tooltip wouldn't disappear with the chart.
      if (tooltip_) tooltip_->hide();
      break;
    default: break;
  }
  return false;
}

// Brings the tooltip in line with the present hover, spec and geometry; it can be called at any
// time and hides the tooltip when there is nothing to show.
void ChartHover::placeTooltip() {
  const auto index = shown();
  const std::optional<ChartTip> tip = index && spec_.tooltip ? spec_.tooltip(*index) : std::nullopt;
  if (!tip || !owner_->isVisible()) {
    if (tooltip_) tooltip_->hide();
    return;
  }
  // Laid over the chart in its window, so it is not clipped by the chart's edges.
  QWidget* window = owner_->window();
  // A chart moved to another window needs a new tooltip there, as the old one belongs to the
  // former window.
  if (!tooltip_ || tooltip_->parentWidget() != window) {
    delete tooltip_.data();
    tooltip_ = new ChartTooltip(window);
  }
  const ChartStyleRef style = ChartTheme::of(owner_);
  tooltip_->setTip(*tip, style, ChartView::textScale());
  const QSizeF size = ChartTooltip::sizeFor(*tip, *style, ChartView::textScale());
  const QPointF at = tooltipPosition(spec_.anchor ? spec_.anchor(*index, owner_->size()) : QPointF(), size, owner_->size());
  // The position is in the chart's coordinates and the tooltip's parent is the window, hence the
  // mapping.
  tooltip_->move(owner_->mapTo(window, at.toPoint()));
  tooltip_->show();
  // Siblings added to the window after the tooltip would otherwise cover it.
  tooltip_->raise();
}

void ChartHover::announce() {
  // Spares the call to `describe` when no assistive technology is listening.
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent event(owner_, value());
  QAccessible::updateAccessibility(&event);
}

ChartView::ChartView(QWidget* parent) : QWidget(parent) { installChartAccessible(); }

double ChartView::textScale() { return kit::textScale(); }

// Created on first use and owned by the view; further calls return the same object, so the event
// filter is installed once.
ChartHover* ChartView::enableHover() {
  if (!hover_) hover_ = new ChartHover(this);
  return hover_;
}

void ChartView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintChart(p, size());
  // Drawn here, after the chart and outside `paintChart`, so the border lies on top and stays out
  // of a chart painted into an image.
  if (hover_ && hover_->keyboardFocused()) {
    kit::paintFocusBorder(p, QRectF(rect()), ChartHover::kFocusRadius, false, false, desktoptheme::VnContext::vn(this));
  }
}

}  // namespace vn::insightsscreen
