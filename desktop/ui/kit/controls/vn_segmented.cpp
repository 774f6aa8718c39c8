// Segmented control drawing, tapping and keyboard choice.
#include "desktop/ui/kit/controls/vn_segmented.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/access/vn_semantics.h"

namespace vn::kit {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;

namespace {
// Shows a row of segments, each a child widget that reads its spec, selection and colours back
// from the owning view. A tap, a key or a screen reader action only reports an index through
// onChanged_; selected_ changes when the owner calls setSegments, which rebuilds the child
// widgets. The view paints the outline and focus ring, and the segments paint their fills,
// dividers and labels in the area one pixel inside it. Two flags record whether focus or the last
// choice came from the keyboard, and they decide if the ring shows.
constexpr qreal kSegmentRadius = 8;
constexpr qreal kFocusRing = 2;
constexpr int kSegmentPadX = 2;
}  // namespace

// Works on positions, not segment indexes. With count 3, Right from 2 gives clamp(3, 0, 2) = 2 and
// Left from 0 stays 0. From -1 each arrow lands on 0. The early return for an empty list also
// keeps clamp from getting an upper bound of -1.
std::optional<int> choiceKeyTarget(int key, int current, int count) {
  if (count <= 0) return std::nullopt;
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      return current > 0 ? current - 1 : 0;
    case Qt::Key_Right:
    case Qt::Key_Down:
      return current >= 0 ? std::clamp(current + 1, 0, count - 1) : 0;
    case Qt::Key_Home:
      return 0;
    case Qt::Key_End:
      return count - 1;
    default:
      return std::nullopt;
  }
}

// One segment: hover state, fill, divider and label.
// Told to screen readers as one radio choice of the group.
class SegmentView final : public QWidget, public SemanticControl {
 public:
  // Reads the spec and selection through the owner, so segments_ and selected_ must be set before
  // a view is built.
  SegmentView(VnSegmentedView* owner, int index) : QWidget(owner), owner_(owner), index_(index), hover_(this, 0) {
    setAttribute(Qt::WA_Hover);
    const SegmentSpec& s = spec();
    if (!s.key.isEmpty()) setObjectName(s.key);
    setSemanticChecked(this, selected());
    setAccessibleName(s.tooltip.value_or(s.label));
    setAccessibleDescription(s.enabled ? QString() : QStringLiteral("disabled"));
    setCursor(s.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  const SegmentSpec& spec() const { return owner_->segments_[index_]; }
  bool selected() const { return owner_->selected_ == index_; }
  QAccessible::Role semanticRole() const override { return QAccessible::RadioButton; }
  void addSemanticState(QAccessible::State& state) const override { state.disabled = !spec().enabled; }
  QStringList semanticActions() const override {
    if (!spec().enabled) return {};
    return {QAccessibleActionInterface::pressAction()};
  }
  // The action name can be ignored because just one action is offered; tapSegment checks the
  // enabled state again.
  void runSemanticAction(const QString&) override { owner_->tapSegment(index_); }

  QColor fill() const {
    const auto c = owner_->colors();
    if (selected()) return c.selectedFill;
    // Hover fades in by scaling the colour's own alpha: a hover fill of alpha 0.1 halfway through
    // the animation is drawn at 0.05. A disabled segment gets 0.
    return withAlpha(c.hoverFill, c.hoverFill.alphaF() * (spec().enabled ? hover_.value() : 0));
  }

 protected:
  void enterEvent(QEnterEvent*) override { hover_.animateTo(1, VnMotion::of(this, VnMotion::kControl)); }
  void leaveEvent(QEvent*) override { hover_.animateTo(0, VnMotion::of(this, VnMotion::kControl)); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Releasing outside the segment cancels the tap.
    if (rect().contains(e->position().toPoint())) owner_->tapSegment(index_);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Fills stay inside the control's rounded outline.
    QPainterPath clip;
    // The owner's rectangle moved into this segment's coordinates: for a segment at x = 101 the
    // outline's left edge lies at 1 - 101 = -100. Only the outer segments therefore meet the
    // rounded corners, and the inner ones stay square.
    const QRectF outer = QRectF(owner_->rect()).adjusted(1, 1, -1, -1).translated(-pos());
    clip.addRoundedRect(outer, kSegmentRadius - 1, kSegmentRadius - 1);
    p.setClipPath(clip);
    p.fillRect(rect(), fill());
    const auto colors = owner_->colors();
    if (index_ > 0) p.fillRect(QRectF(0, 0, 1, height()), colors.outline);
    // Segments after the first start one pixel further in, past their divider.
    const QRectF box = QRectF(rect()).adjusted(kSegmentPadX + (index_ > 0 ? 1 : 0), 0, -kSegmentPadX, 0);
    drawText(p, box, Qt::AlignCenter, spec().label, owner_->labelStyle(index_), !spec().sample);
  }

 private:
  VnSegmentedView* owner_;
  int index_;
  AnimatedValue hover_;
};

VnSegmentedView::VnSegmentedView(QWidget* parent) : QWidget(parent) {
  installSemanticFactory();
  setSemanticRole(this, QAccessible::Grouping);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Both fields are replaced before rebuild, since the new views read them while being constructed.
void VnSegmentedView::setSegments(std::vector<SegmentSpec> segments, int selected) {
  segments_ = std::move(segments);
  selected_ = selected;
  rebuild();
}

void VnSegmentedView::setOnChanged(std::function<void(int)> onChanged) { onChanged_ = std::move(onChanged); }

void VnSegmentedView::setColors(std::optional<desktoptheme::VnChoiceColors> colors) {
  colors_ = std::move(colors);
  update();
}

void VnSegmentedView::setSegmentWidth(std::optional<qreal> width) {
  segmentWidth_ = width;
  // Equal segments of a given width make the control's width fixed; without one it stretches and
  // shares out the room it gets.
  setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
  updateGeometry();
  layoutSegments();
}

void VnSegmentedView::setRowHeight(qreal height) {
  rowHeight_ = height;
  // The extra two pixels are the outline above and below the row.
  setFixedHeight(static_cast<int>(height + 2));
  layoutSegments();
}

void VnSegmentedView::setGroupLabel(const QString& label) { setAccessibleName(label); }

desktoptheme::VnChoiceColors VnSegmentedView::colors() const {
  // Without an override the colours are derived from the current context on each call, so nothing
  // cached can go stale.
  return colors_ ? *colors_ : desktoptheme::VnChoiceColors::of(VnContext::vn(this));
}

theme::VnTextStyle VnSegmentedView::labelStyle(int index) const {
  const SegmentSpec& s = segments_[index];
  const auto c = colors();
  const bool sel = index == selected_;
  // A segment's own style sets its face and size; its colour follows the state.
  auto style = desktoptheme::VnTypeContext::type(this).button();
  style.weight = 500;
  style.size = 14;
  style.lineHeight = 1.2;
  if (s.style) style = *s.style;
  // A disabled segment that is selected keeps the selected colour. Only a disabled, unselected one
  // is dimmed, and its weight drops to 400 unless it brings its own style.
  if (s.enabled || sel) return style.withColor(sel ? c.selectedLabel : c.label);
  return style.withColor(c.disabledLabel).withWeight(s.style ? style.weight : 400);
}

QSize VnSegmentedView::sizeHint() const {
  // Three segments of width 60 ask for 3 * 60 + 2 = 182 pixels, the 2 being the outline.
  const qreal w = segmentWidth_ ? *segmentWidth_ * segments_.size() + 2 : 240;
  return QSizeF(w, rowHeight_ + 2).toSize();
}

bool VnSegmentedView::focusRingVisible() const { return hasFocus() && (keyboardUsed_ || keyboardFocus_); }

void VnSegmentedView::rebuild() {
  for (QWidget* v : views_) delete v;
  views_.clear();
  for (size_t i = 0; i < segments_.size(); ++i) {
    auto* v = new SegmentView(this, static_cast<int>(i));
    v->show();
    views_.push_back(v);
  }
  setFixedHeight(static_cast<int>(rowHeight_ + 2));
  layoutSegments();
  update();
}

// Insets the row by the one-pixel outline, then places the views side by side: a 302 px wide
// control with three stretching segments gives each 100 px, at x = 1, 101 and 201. The early
// return avoids dividing by zero views.
void VnSegmentedView::layoutSegments() {
  if (views_.empty()) return;
  const QRectF row = QRectF(rect()).adjusted(1, 1, -1, -1);
  const qreal w = segmentWidth_ ? *segmentWidth_ : row.width() / views_.size();
  for (size_t i = 0; i < views_.size(); ++i)
    views_[i]->setGeometry(QRectF(row.left() + w * i, row.top(), w, row.height()).toRect());
}

void VnSegmentedView::resizeEvent(QResizeEvent*) { layoutSegments(); }

// Shared by pointer and screen reader. Bad indexes, disabled segments and the segment already
// chosen are ignored, and selected_ is left alone here.
void VnSegmentedView::tapSegment(int index) {
  if (index < 0 || index >= static_cast<int>(segments_.size())) return;
  if (!segments_[index].enabled || index == selected_) return;
  if (onChanged_) onChanged_(index);
}

std::vector<int> VnSegmentedView::enabledIndexes() const {
  std::vector<int> out;
  for (size_t i = 0; i < segments_.size(); ++i)
    if (segments_[i].enabled) out.push_back(static_cast<int>(i));
  return out;
}

// Moves among enabled segments only. If segment 1 of three is disabled, the list is {0, 2}; Right
// from segment 0 goes to position 1 and reports segment 2. A selection that is missing or disabled
// leaves current at -1, so any choice key reports a segment.
void VnSegmentedView::keyPressEvent(QKeyEvent* e) {
  const std::vector<int> enabled = enabledIndexes();
  int current = -1;
  for (size_t i = 0; i < enabled.size(); ++i)
    if (enabled[i] == selected_) current = static_cast<int>(i);
  const auto target = choiceKeyTarget(e->key(), current, static_cast<int>(enabled.size()));
  if (!target) return QWidget::keyPressEvent(e);
  // Set even when the choice is already at its end, so the key press still brings up the focus
  // ring.
  keyboardUsed_ = true;
  update();
  if (*target != current && onChanged_) onChanged_(enabled[*target]);
}

// Segments don't handle presses, so QWidget ignores them there and they arrive here, where the
// focus ring is switched off.
void VnSegmentedView::mousePressEvent(QMouseEvent* e) {
  keyboardUsed_ = false;
  keyboardFocus_ = false;
  update();
  QWidget::mousePressEvent(e);
}

void VnSegmentedView::focusInEvent(QFocusEvent* e) {
  // Focus gained by clicking or from code leaves the ring hidden until a choice key is used.
  keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  update();
  QWidget::focusInEvent(e);
}

void VnSegmentedView::focusOutEvent(QFocusEvent* e) {
  keyboardUsed_ = false;
  keyboardFocus_ = false;
  update();
  QWidget::focusOutEvent(e);
}

void VnSegmentedView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto c = colors();
  const QRectF box = segmentWidth_ ? QRectF(0, 0, *segmentWidth_ * segments_.size() + 2, height()) : QRectF(rect());
  drawBox(p, box, kSegmentRadius, Qt::transparent, c.outline);
  if (focusRingVisible()) drawBox(p, box, kSegmentRadius, Qt::transparent, c.focusRing, kFocusRing);
}

}  // namespace vn::kit
