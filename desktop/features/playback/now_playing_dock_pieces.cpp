// The dock's pills, chooser rows and slide-and-fade.
#include "desktop/features/playback/now_playing_dock_pieces.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "desktop/ui/playback/playback_rules.h"
#include "desktop/ui/playback/volume_panel.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/paint/vn_paint.h"

namespace vn::playback::dock {

using desktoptheme::VnContext;
using desktoptheme::VnTypeContext;
using kit::VnIcon;
using theme::VnTextStyle;

// Measures and paints the dock's pills, builds its list rows, and drives its slide-and-fade. The
// width functions and the paint methods share the same fonts and insets, so a change to one side
// needs the same change on the other, or text gets clipped. Pills take their content through
// set(), which stores it, resizes to the new hint and repaints. SlideFade runs from set() through
// apply() on each animation step to settle(), which fixes the final visibility and then tells its
// owner.
VnTextStyle medium13(const QObject* c) { return VnTypeContext::type(c).body().withSize(13).withWeight(500); }

int pillWidthFor(const QObject* c, const QString& label, const QString& count) {
  if (label.isEmpty() && count.isEmpty()) return 40;
  // Matches paintContent(): 12 inset, 16 icon and 8 gap before the text, plus 14 after it. A label
  // of 60 and a count of 30 give 42 + 68 + 38 = 148, with the count ending at 134.
  int width = 42;
  if (!label.isEmpty()) width += dockTextWidth(label, medium13(c)) + 8;
  if (!count.isEmpty()) {
    auto style = VnTypeContext::type(c).captionStrong();
    // Digits of equal width keep the pill from changing size as the chapter number moves between
    // values of the same length. The painting sets this too.
    style.tabularFigures = true;
    width += dockTextWidth(count, style) + 8;
  }
  return std::max(width, 40);
}

int speedWidthFor(const QObject* c, double speed) {
  // The 22 covers the 10 inset on both sides in TextPill and 2 to spare: a text of 30 gives 52,
  // and one of 15 is held at 44.
  return std::max(44, dockTextWidth(formatting::formatSpeed(speed), medium13(c)) + 22);
}

QString sleepText(std::chrono::milliseconds left) { return QStringLiteral("%1 min").arg(sleepMinutesLeft(left)); }

int sleepWidthFor(const QObject* c, std::optional<std::chrono::milliseconds> left) {
  // The 44 covers both insets of 10, the 16 icon and its gap of 6, with 2 to spare. With no timer
  // running it is the width of a plain 40 button.
  return left ? dockTextWidth(sleepText(*left), medium13(c)) + 44 : 40;
}

kit::VnIconButton* iconButton(QWidget* parent, const QString& key, VnIcon icon, const QString& label, qreal size,
                              qreal iconSize) {
  auto* b = new kit::VnIconButton(icon, label, parent);
  b->setObjectName(key);
  b->setButtonSize(size);
  b->setIconSize(iconSize);
  b->setOnDark(true);
  b->setToolTip(label);
  b->setSemanticLabel(label);
  // Done after the sizes are set, so that the hint can reflect them.
  b->resize(b->sizeHint());
  return b;
}

DockPill::DockPill(QWidget* parent, const QString& key, VnIcon icon, bool active)
    : VnPressable(parent), icon_(icon), active_(active), scale_(this, 1), lit_(this, 0), openInk_(this, 0) {
  setObjectName(key);
  setOnDark(true);
  setBorderRadius(18);
  // The dock places its pills at their measured size; a ring outside would
  // take its margin out of the label's room.
  setFocusRingOutside(false);
}

void DockPill::set(const QString& label, const QString& count, bool open) {
  label_ = label;
  count_ = count;
  // Compared before open_ is overwritten. Being open is the pill's own state, so set() must start
  // the colour change itself.
  const bool opened = open != open_;
  open_ = open;
  // The hint is measured from label_ and count_, so both must be stored by now.
  resize(sizeHint());
  if (opened) statesChanged();
  update();
}

void DockPill::setIcon(VnIcon icon) {
  icon_ = icon;
  update();
}

QSizeF DockPill::contentSizeHint() const { return {qreal(pillWidthFor(this, label_, count_)), 36}; }

void DockPill::statesChanged() {
  const auto s = states();
  const auto duration = desktoptheme::VnMotion::of(this, desktoptheme::VnMotion::kControl);
  scale_.animateTo(s.pressed ? kPressedScale : 1.0, duration);
  lit_.animateTo(s.hovered || s.pressed || open_ ? 1.0 : 0.0, duration);
  openInk_.animateTo(open_ ? 1.0 : 0.0, duration);
}

void DockPill::paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates&) {
  const auto& pal = VnContext::vn(this);
  const qreal lit = lit_.value();
  // An active pill brightens its fill when lit; the others keep their fill and change the border
  // instead.
  const QColor fill = active_ ? kit::mix(pal.dockAccent, pal.dockAccent.lighter(112), lit) : pal.dockHover;
  const QColor ink = active_ ? pal.onDockAccent : kit::mix(pal.dockText, pal.dockAccent, openInk_.value());
  p.save();
  const QPointF centre = content.center();
  // Moves the origin to the centre so that the pill shrinks evenly: at 0.97 a width of 100 loses
  // 1.5 on each side rather than 3 on the right.
  p.translate(centre);
  p.scale(scale_.value(), scale_.value());
  p.translate(-centre);
  const QRectF r = content;
  kit::drawBox(p, r, r.height() / 2, fill, active_ ? QColor() : kit::mix(pal.dockBorder, pal.dockAccent, lit));
  if (label_.isEmpty() && count_.isEmpty()) {
    kit::paintIcon(p, icon_, r, 16, ink);
    // This early way out needs its own restore to balance the save above.
    p.restore();
    return;
  }
  qreal x = r.left() + 12;
  kit::paintIcon(p, icon_, QRectF(x, r.top(), 16, r.height()), 16, ink);
  x += 16 + 8;
  if (!label_.isEmpty()) {
    const auto style = medium13(this).withColor(ink);
    kit::drawText(p, QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label_, style);
    x += dockTextWidth(label_, style) + 8;
  }
  if (!count_.isEmpty()) {
    auto style = VnTypeContext::type(this).captionStrong().withColor(active_ ? ink : pal.dockTextMuted);
    style.tabularFigures = true;
    kit::drawText(p, QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, count_, style);
  }
  p.restore();
}

HoverFillArea::HoverFillArea(QWidget* parent) : VnPressable(parent), fill_(this, 0) {}

void HoverFillArea::statesChanged() {
  fill_.animateTo(states().hovered ? 1.0 : 0.0, desktoptheme::VnMotion::of(this, desktoptheme::VnMotion::kControl));
}

void HoverFillArea::paintContent(QPainter& p, const QRectF& r, const desktoptheme::VnStates&) {
  const qreal t = fill_.value();
  if (t <= 0) return;
  const QColor hover = VnContext::vn(this).dockHover;
  // Scales the colour's own alpha, so a fill of 0.1 shows at 0.05 halfway through.
  kit::drawBox(p, r, 8, kit::withAlpha(hover, hover.alphaF() * t));
}

TextPill::TextPill(QWidget* parent, const QString& key) : VnPressable(parent) {
  setObjectName(key);
  setOnDark(true);
  setBorderRadius(18);
  setFocusRingOutside(false);  // as the pills: the measured size is all the room
}

void TextPill::set(const QString& text, int width, bool accent, bool open, VnIcon icon) {
  text_ = text;
  // The caller supplies the width, which contentSizeHint() returns, so it must be stored before
  // the resize below.
  width_ = width;
  accent_ = accent;
  open_ = open;
  icon_ = icon;
  resize(sizeHint());
  update();
}

void TextPill::paintContent(QPainter& p, const QRectF& r, const desktoptheme::VnStates& states) {
  const auto& pal = VnContext::vn(this);
  const bool lit = states.hovered || open_;
  kit::drawBox(p, r, r.height() / 2, pal.dockHover, accent_ || lit ? pal.dockAccent : pal.dockBorder);
  // Hovering lights only the border; the ink changes just for an accented or open pill.
  const QColor ink = accent_ || open_ ? pal.dockAccent : pal.dockText;
  QRectF box = r.adjusted(10, 0, -10, 0);
  if (!icon_.isNull()) {
    kit::paintIcon(p, icon_, QRectF(box.left(), box.top(), 16, box.height()), 16, ink);
    // setLeft() keeps the right edge in place, so the text loses only the room that the icon
    // takes.
    box.setLeft(box.left() + 16 + 6);
  }
  kit::drawText(p, box, (icon_.isNull() ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, text_,
                medium13(this).withColor(ink));
}

// A chooser row of the speed and sleep lists.
QWidget* menuRow(QWidget* parent, const QString& key, const QString& label, bool selected, std::function<void()> act) {
  auto* row = new kit::VnPressable(parent);
  row->setObjectName(key);
  row->setSemanticLabel(label);
  row->setProperty("selected", selected);
  row->setFixedHeight(36);
  // A pressable keeps its own small size; a list row spans the list, which is
  // as wide as its longest label beside the tick.
  row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Measured at the heavier weight of a selected row, so selecting it cannot make the label
  // outgrow the row.
  auto measured = VnTypeContext::type(row).body().withWeight(500);
  // The 24 for the tick is kept in unselected rows too, which lines up the labels. A text of 80
  // gives 132.
  row->setMinimumWidth(10 + 24 + dockTextWidth(label, measured) + 8 + 10);
  // The label is captured by value, since the reference passed in may be gone by the time the row
  // paints.
  row->setBuilder([row, label, selected](QPainter& p, const QRectF& r, const desktoptheme::VnStates& s) {
    const auto& pal = VnContext::vn(row);
    if (s.hovered) kit::drawBox(p, r, 8, pal.hoverFill);
    const QRectF in = r.adjusted(10, 0, -10, 0);
    if (selected) kit::paintIcon(p, kit::icons::check, QRectF(in.left(), in.top(), 16, in.height()), 14, pal.accent);
    auto style = VnTypeContext::type(row).body().withColor(selected ? pal.accent : pal.textPrimary);
    if (selected) style = style.withWeight(500);
    kit::drawText(p, in.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label, style);
  });
  row->setOnPressed(std::move(act));
  return row;
}

QVBoxLayout* column(QWidget* w, int margin, int top) {
  // Passing the widget installs the layout on it, and the widget then owns it.
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(margin, top, margin, top);
  l->setSpacing(0);
  return l;
}

SlideFade::SlideFade(QWidget* target, qreal share, std::chrono::milliseconds in, std::chrono::milliseconds out,
                     std::function<void()> settled)
    : target_(target), share_(share), in_(in), out_(out), settled_(std::move(settled)),
      effect_(new kit::OffsetFadeEffect(target)), animation_(new QVariantAnimation(target)) {
  // The effect is on only while moving, so a resting widget paints without it.
  effect_->setEnabled(false);
  target->setGraphicsEffect(effect_);
  // Runs evenly from 0 to 1; apply() adds the easing, which differs by direction.
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  // With the target as context, the connection ends when the target is deleted, but not when this
  // object is.
  QObject::connect(animation_, &QVariantAnimation::valueChanged, target,
                   [this](const QVariant& v) { apply(v.toReal()); });
  QObject::connect(animation_, &QVariantAnimation::finished, target, [this] { settle(); });
}

// The lambdas hold this, so they must be cut off before it goes. The target and the animation must
// still exist here.
SlideFade::~SlideFade() { QObject::disconnect(animation_, nullptr, target_, nullptr); }

void SlideFade::set(bool shown) {
  // An unset wanted_ equals neither value, so a first set(false) still goes through and hides the
  // widget.
  if (wanted_ == shown) return;
  const bool first = !wanted_.has_value();
  wanted_ = shown;
  // Stopping early does not emit finished, so settle() does not run for the interrupted move.
  animation_->stop();
  const auto duration = desktoptheme::VnMotion::of(target_, shown ? in_ : out_);
  const QWidget* window = target_->window();
  if (first || duration.count() == 0 || !window || !window->isVisible()) {
    // Records the end position, so that the next move starts from there.
    t_ = shown ? 1 : 0;
    settle();
    return;
  }
  // A reversal starts from where the widget is now: one hidden at 0.6 of its way in fades from 0.6
  // without a jump.
  from_ = t_;
  effect_->setEnabled(true);
  // Applied before show(), so the widget does not flash at full strength first.
  apply(0);
  target_->show();
  animation_->setDuration(static_cast<int>(duration.count()));
  animation_->start();
}

bool SlideFade::present() const { return wanted() || animation_->state() != QAbstractAnimation::Stopped; }

void SlideFade::apply(qreal progress) {
  // Showing from 0.6 at half time gives 0.6 + 0.4 * 0.875 = 0.95; hiding from 1 at half time gives
  // 0.125.
  t_ = wanted() ? from_ + (1 - from_) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress)
                : from_ * QEasingCurve(QEasingCurve::InCubic).valueForProgress(1 - progress);
  // The offset shrinks as the widget fades in: t_ = 0.5, a share of 0.25 and a height of 100 give
  // 12.5.
  effect_->set(t_, (1 - t_) * share_ * target_->height());
}

void SlideFade::settle() {
  effect_->set(1, 0);
  effect_->setEnabled(false);
  target_->setVisible(wanted());
  // Called last, when visibility and present() already have their final values, so the owner can
  // lay out from them.
  if (settled_) settled_();
}

}  // namespace vn::playback::dock
