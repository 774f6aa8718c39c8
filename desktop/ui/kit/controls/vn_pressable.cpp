// Pressable surface states, activation and focus border.
#include "desktop/ui/kit/controls/vn_pressable.h"

#include <cmath>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_follow.h"
#include "desktop/ui/kit/layout/clear_layout.h"

namespace vn::kit {

using desktoptheme::VnContext;

void paintFocusBorder(QPainter& p, const QRectF& content, qreal radius, bool outside, bool onDark,
                      const desktoptheme::VnPalette& palette) {
  const QColor outer = onDark ? palette.dockAccent : palette.accent;
  const QColor inner = onDark ? palette.dockSurface : palette.canvas;
  // Strokes are centred on their path: each ring's path sits in the middle of its band.
  const qreal innerOffset = outside ? 0.5 : -2.5;
  const qreal outerOffset = outside ? 2.0 : -1.0;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  const auto ring = [&](qreal offset, qreal width, const QColor& color) {
    const QRectF r = content.adjusted(-offset, -offset, offset, offset);
    p.setPen(QPen(color, width));
    // The corner grows or shrinks with its ring, so both stay parallel to the content: radius 8
    // becomes 10 at offset 2. The lower bound of 0 matters for small radii with inside rings.
    const qreal rr = std::max<qreal>(0, radius + offset);
    p.drawRoundedRect(r, rr, rr);
  };
  ring(innerOffset, 1, inner);
  ring(outerOffset, 2, outer);
  p.restore();
}

VnPressable::VnPressable(QWidget* parent) : QWidget(parent) {
  installSemanticFactory();
  // Makes Qt send the HoverMove events that event() relies on.
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // There is no action yet, so a new control starts out disabled, with the arrow cursor and no
  // focus.
  refreshInteraction();
}

void VnPressable::setOnPressed(std::function<void()> onPressed) {
  onPressed_ = std::move(onPressed);
  // Losing the action drops a press in progress, so the coming release runs nothing. hovered_ is
  // kept: when an action returns under a resting pointer, the hover shows again at once.
  if (!onPressed_) pressed_ = false;
  refreshInteraction();
  statesChanged();
  update();
}

void VnPressable::setBuilder(Builder builder) {
  builder_ = std::move(builder);
  update();
}

void VnPressable::setSemanticLabel(const QString& label) { setAccessibleName(label); }

void VnPressable::setBorderRadius(qreal radius) {
  radius_ = radius;
  update();
}

void VnPressable::setFocusRingOutside(bool outside) {
  ringOutside_ = outside;
  updateGeometry();
  update();
}

void VnPressable::setOnDark(bool onDark) {
  onDark_ = onDark;
  desktoptheme::markDockStrip(this, onDark);
  update();
}

void VnPressable::setFocusRingEnabled(bool enabled) {
  ringEnabled_ = enabled;
  updateGeometry();
  update();
}

void VnPressable::setAutofocus(bool autofocus) { autofocus_ = autofocus; }

void VnPressable::setOverhang(const QMarginsF& overhang) {
  overhang_ = overhang;
  updateGeometry();
  update();
}

bool VnPressable::hits(const QPointF& position) const {
  // The overhang is left out, but the room for the focus border still counts as part of the
  // control.
  return QRectF(rect()).marginsRemoved(overhang_).contains(position);
}

void VnPressable::setHovered(bool hovered) {
  // Leaving lets go of a press as well.
  if (hovered == hovered_ && (hovered || !pressed_)) return;
  hovered_ = hovered;
  if (!hovered) pressed_ = false;
  statesChanged();
  update();
}

void VnPressable::refreshInteraction() {
  setCursor(onPressed_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(onPressed_ ? Qt::StrongFocus : Qt::NoFocus);
  // Changing the policy alone leaves existing focus in place, so a control that loses its action
  // gives it up here.
  if (!onPressed_ && hasFocus()) clearFocus();
}

VnStates VnPressable::states() const {
  VnStates s;
  s.disabled = !onPressed_;
  // The raw flags are masked by the action, so drawing code sees neither hover nor press on a
  // disabled control.
  s.hovered = hovered_ && onPressed_;
  s.pressed = pressed_ && onPressed_;
  s.focused = hasFocus();
  return s;
}

QRectF VnPressable::contentRect() const {
  // The inverse of sizeHint: content of 36 with an outside ring asks for 42, and taking 3 off each
  // side here gives the 36 back. Both must use the same condition.
  const qreal m = ringEnabled_ && ringOutside_ ? kRingExtent : 0;
  return QRectF(rect()).marginsRemoved(overhang_).adjusted(m, m, -m, -m);
}

bool VnPressable::focusBorderVisible() const { return ringEnabled_ && hasFocus() && keyboardFocus_; }

QSize VnPressable::sizeHint() const {
  const qreal m = ringEnabled_ && ringOutside_ ? 2 * kRingExtent : 0;
  const QSizeF s = contentSizeHint() + QSizeF(m, m) +
                  QSizeF(overhang_.left() + overhang_.right(), overhang_.top() + overhang_.bottom());
  return s.toSize();
}

void VnPressable::activate() {
  if (onPressed_) {
    auto action = onPressed_;  // the action may replace this control's own
    action();
  }
}

void VnPressable::addSemanticState(QAccessible::State& state) const {
  if (!onPressed_) state.disabled = true;
  // Only adds to what the caller has already set, and does not clear a pressed state.
  state.pressed = state.pressed || (pressed_ && onPressed_);
}

QStringList VnPressable::semanticActions() const {
  if (!onPressed_) return {};
  return {QAccessibleActionInterface::pressAction()};
}

void VnPressable::runSemanticAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction()) activate();
}

void VnPressable::paintContent(QPainter& p, const QRectF& content, const VnStates& states) {
  if (builder_) builder_(p, content, states);
}

void VnPressable::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintContent(p, contentRect(), states());
  // Painted after the content, so that an inside border is not covered by it.
  if (focusBorderVisible()) paintFocusBorder(p, contentRect(), radius_, ringOutside_, onDark_, VnContext::vn(this));
}

void VnPressable::enterEvent(QEnterEvent* e) {
  setHovered(hits(e->position()));
  QWidget::enterEvent(e);
}

void VnPressable::leaveEvent(QEvent* e) {
  setHovered(false);
  QWidget::leaveEvent(e);
}

bool VnPressable::event(QEvent* e) {
  // Only a control with an overhang has parts the pointer can be over without hovering it.
  if (e->type() == QEvent::HoverMove && !overhang_.isNull()) setHovered(hits(static_cast<QHoverEvent*>(e)->position()));
  return QWidget::event(e);
}

void VnPressable::mousePressEvent(QMouseEvent* e) {
  // Presses not meant for this control go to QWidget, which ignores them and lets them pass on to
  // the parent.
  if (e->button() != Qt::LeftButton || !onPressed_ || !hits(e->position())) return QWidget::mousePressEvent(e);
  pressed_ = true;
  // Kept in screen coordinates, because the control itself may move before the release.
  pressedAt_ = e->globalPosition();
  keyboardFocus_ = false;
  statesChanged();
  update();
}

void VnPressable::mouseReleaseEvent(QMouseEvent* e) {
  // pressed_ may have been cleared since the press by setHovered or setOnPressed; the release then
  // runs nothing.
  if (e->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(e);
  // The press ends before activate(), so an action that reads the states or replaces itself finds
  // the control at rest.
  pressed_ = false;
  statesChanged();
  update();
  // A release where the press was is a click on this control even when it
  // moved meanwhile (a bar sliding in, a pill gliding to its place); only
  // moving the pointer off it lets go.
  const QPointF moved = e->globalPosition() - pressedAt_;
  // The distance is the sum of both axes: 3 across and 1 down makes 4 and still counts as a click,
  // 3 and 2 does not.
  if (hits(e->position()) || std::abs(moved.x()) + std::abs(moved.y()) <= kStillPointer) activate();
}

void VnPressable::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  // Keys activate on the way down, without a pressed state. Without an action they go on to
  // QWidget.
  if (onPressed_ && (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Select)) {
    keyboardFocus_ = true;
    activate();
    return;
  }
  QWidget::keyPressEvent(e);
}

void VnPressable::focusInEvent(QFocusEvent* e) {
  // The border marks keyboard navigation, not focus that arrives with a click or a new window.
  const Qt::FocusReason r = e->reason();
  keyboardFocus_ = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
  statesChanged();
  update();
  QWidget::focusInEvent(e);
}

void VnPressable::focusOutEvent(QFocusEvent* e) {
  keyboardFocus_ = false;
  statesChanged();
  update();
  QWidget::focusOutEvent(e);
}

void VnPressable::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The focus is set once the event loop runs again, after the show has been handled; `this` as
  // context drops the call if the control is gone by then. OtherFocusReason brings no focus
  // border.
  if (autofocus_ && onPressed_) QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

VnPressableRow::VnPressableRow(QWidget* parent) : VnPressable(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Without the ring the content rect takes the full height of 40 px.
  setFocusRingEnabled(false);
  setBorderRadius(8);
  setFixedHeight(40);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 0, 8, 0);
}

void VnPressableRow::setHoverColor(const QColor& c) {
  hover_ = c;
  update();
}

void VnPressableRow::setSelected(bool selected) {
  selected_ = selected;
  setSemanticSelected(this, selected);
  update();
}

void VnPressableRow::setRow(QWidget* row) {
  auto* l = static_cast<QHBoxLayout*>(layout());
  // The old row is removed first, so the layout holds one widget at most; a null row leaves it
  // empty.
  clearLayout(l, LayoutWidgets::deleteNow);
  if (row) l->addWidget(row);
}

void VnPressableRow::paintContent(QPainter& p, const QRectF& content, const VnStates& states) {
  // Hover needs an action, as states() hides it otherwise, but a selected row is filled even
  // without one.
  if (!(states.hovered || selected_)) return;
  p.setPen(Qt::NoPen);
  p.setBrush(hover_);
  p.drawRoundedRect(content, borderRadius(), borderRadius());
}

// Names QWidget::sizeHint on purpose: the inherited VnPressable::sizeHint calls this method and
// would recurse without end. QWidget's version asks the layout.
QSizeF VnPressableRow::contentSizeHint() const { return {QWidget::sizeHint().width() + 16.0, 40}; }

}  // namespace vn::kit
