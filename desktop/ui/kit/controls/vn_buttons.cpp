// Drawing and state rules of the kit's buttons.
#include "desktop/ui/kit/controls/vn_buttons.h"

#include <QPainter>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/paint/vn_paint.h"

namespace vn::kit {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;
using desktoptheme::VnType;

namespace {
constexpr qreal kButtonIcon = 16;
constexpr qreal kButtonGap = 8;
constexpr qreal kMenuIcon = 18;
constexpr qreal kMenuGap = 12;
constexpr qreal kMenuPadding = 12;
constexpr qreal kTextButtonPadX = 10;
constexpr qreal kTextButtonPadY = 8;
constexpr qreal kTextButtonIconGap = 4;
// The incoming icon grows from this scale to 1 while it fades in.
constexpr qreal kIconSwapStartScale = 0.8;
// Each tick moves the ring by 0.02 of a turn, so 50 ticks of 16 ms make one turn in about 0.8 s.
constexpr int kSpinStepMs = 16;
}  // namespace

// ---- button style

QColor VnButtonStyle::background(const VnStates& s) const {
  // The first match wins: disabled comes before danger, so a disabled danger button looks like any
  // other disabled primary one.
  if (primary) {
    if (s.disabled) return palette.accentDisabled;
    // Hover and press share one darker tone; a factor of 115 divides the colour's brightness by
    // 1.15, leaving about 87% of it.
    if (danger) return s.pressed || s.hovered ? palette.danger.darker(115) : palette.danger;
    if (s.pressed || s.hovered) return palette.accentPressed;
    return palette.accent;
  }
  // Danger plays no part in a secondary button's fill; it shows in the label colour from
  // foreground().
  if (s.disabled) return palette.canvas;
  if (s.pressed) return palette.pressedFill;
  if (s.hovered) return palette.hoverFill;
  return palette.canvas;
}

QColor VnButtonStyle::foreground(const VnStates& s) const {
  // A primary danger button keeps onAccent, since its fill already carries the danger colour; a
  // secondary one puts danger in the label.
  if (s.disabled) return palette.textDisabled;
  if (primary) return palette.onAccent;
  if (danger) return palette.danger;
  return palette.textPrimary;
}

QColor VnButtonStyle::outline(const VnStates& s) const {
  // The outline of a primary button repeats its fill, so no edge shows in any state. The secondary
  // border stays the same in all states.
  if (primary) return s.disabled ? palette.accentDisabled : background(s);
  return palette.border;
}

theme::VnTextStyle VnButtonStyle::text() const { return VnType(palette).button(); }

VnButtonStyle vnButtonStyle(const QObject* context, bool primary, bool danger) {
  return {primary, danger, VnContext::vn(context)};
}

// ---- icon button

VnIconButton::VnIconButton(VnIcon icon, const QString& label, QWidget* parent)
    : VnPressable(parent), icon_(icon), fillT_(this, 1), scale_(this, 1), iconT_(this, 1) {
  // The fill's ends are set directly to the resting colour and the three animated values start at
  // 1, so a new button shows its final look without a fade or an icon swap.
  setLabel(label);
  updateRadius();
  fillFrom_ = fillTo_ = targetFill(states());
}

void VnIconButton::setIcon(VnIcon icon) {
  // Setting the same icon again must not restart the swap, or the icon would fade into itself.
  if (icon == icon_) return;
  previousIcon_ = icon_;
  icon_ = icon;
  // The zero-length step puts the progress back to 0, so that the timed run to 1 covers the whole
  // swap even when an earlier one was still under way.
  iconT_.animateTo(0, std::chrono::milliseconds(0));
  iconT_.animateTo(1, VnMotion::of(this, VnMotion::kControl));
}

void VnIconButton::setLabel(const QString& label) {
  setToolTip(label);
  setSemanticLabel(label);
}

void VnIconButton::setButtonSize(qreal size) {
  // The radius of a round or filled button is half its size, so it has to follow each size change.
  size_ = size;
  updateRadius();
  updateGeometry();
}

void VnIconButton::setIconSize(qreal size) {
  iconSize_ = size;
  update();
}

void VnIconButton::setRound(bool round) {
  round_ = round;
  updateRadius();
}

void VnIconButton::setBordered(bool bordered) {
  bordered_ = bordered;
  update();
}

void VnIconButton::setFilled(bool filled) {
  filled_ = filled;
  updateRadius();
  // Going through statesChanged makes the fill fade from the colour on screen to the new target
  // instead of jumping.
  statesChanged();
}

void VnIconButton::setActive(bool active) {
  active_ = active;
  update();
}

void VnIconButton::setIconColor(std::optional<QColor> color) {
  iconColor_ = std::move(color);
  update();
}

// A filled button is a circle even when round_ is false: the default size of 36 gives a radius of
// 18. Other buttons have 8-px corners.
void VnIconButton::updateRadius() { setBorderRadius(round_ || filled_ ? size_ / 2 : 8); }

// Gives the fill to settle on, not the one on screen. There is no disabled case: states() reports
// neither hover nor press without an action, so a disabled button gets its resting fill.
QColor VnIconButton::targetFill(const VnStates& s) const {
  const auto& p = VnContext::vn(this);
  if (filled_) {
    if (s.pressed || s.hovered) return p.accentPressed;
    return onDark() ? p.dockAccent : p.accent;
  }
  if (onDark()) return s.pressed || s.hovered ? p.dockHover : QColor(Qt::transparent);
  if (s.pressed) return p.pressedFill;
  if (s.hovered) return p.hoverFill;
  return Qt::transparent;
}

QColor VnIconButton::targetIconColor(const VnStates& s) const {
  const auto& p = VnContext::vn(this);
  QColor c;
  // Order of precedence: a filled button ignores both the custom colour and active_, and a custom
  // colour overrides active_. The disabled fade is applied last, whichever colour was chosen.
  if (filled_) {
    c = onDark() ? p.onDockAccent : p.onAccent;
  } else if (iconColor_) {
    c = *iconColor_;
  } else if (onDark()) {
    c = active_ ? p.dockAccent : p.dockText;
  } else {
    c = active_ ? p.accent : p.textPrimary;
  }
  return s.disabled ? faded(c, kDisabledOpacity) : c;
}

QColor VnIconButton::fillColor() const {
  // Transparent ends blend in the other end's hue so a fade does not pass through black.
  QColor from = fillFrom_.alpha() == 0 ? withAlpha(fillTo_, 0) : fillFrom_;
  QColor to = fillTo_.alpha() == 0 ? withAlpha(fillFrom_, 0) : fillTo_;
  // With a transparent start and an opaque target, halfway through the fade this gives the
  // target's hue at about half its opacity.
  return mix(from, to, fillT_.value());
}

QColor VnIconButton::iconColor() const { return targetIconColor(states()); }

qreal VnIconButton::iconOpacity() const { return states().disabled ? kDisabledOpacity : 1.0; }

void VnIconButton::statesChanged() {
  const VnStates s = states();
  const QColor target = targetFill(s);
  const auto duration = VnMotion::of(this, VnMotion::kControl);
  // The fade restarts only for a new target; a focus change, for example, leaves a running fade
  // alone.
  if (target != fillTo_) {
    // The colour on screen has to be read before fillTo_ and fillT_ change, because fillColor() is
    // computed from them. A fade cut short halfway thus goes on from the mixed colour without a
    // jump.
    fillFrom_ = fillColor();
    fillTo_ = target;
    fillT_.animateTo(0, std::chrono::milliseconds(0));
    fillT_.animateTo(1, duration);
  }
  // Scale is steered on every call, outside the test above, since a press can leave the target
  // fill unchanged: a filled button has one colour for hover and press.
  scale_.animateTo(s.pressed ? kPressedScale : 1.0, duration);
}

void VnIconButton::paintContent(QPainter& p, const QRectF& content, const VnStates& s) {
  const auto& palette = VnContext::vn(this);
  p.save();
  const QPointF c = content.center();
  // Moving the centre to the origin and back makes the scaling happen around the middle of the
  // button. Box and icons shrink together under this outer transform.
  p.translate(c);
  p.scale(scale_.value(), scale_.value());
  p.translate(-c);
  const QColor border = bordered_ ? (onDark() ? palette.dockBorder : palette.border) : QColor();
  drawBox(p, content, borderRadius(), fillColor(), border);
  const QColor color = targetIconColor(s);
  const qreal t = iconT_.value();
  // The old icon fades out at full size while the new one fades in and grows. At t = 0.25 the old
  // one has 75% of the colour's opacity, the new one 25% at scale 0.8 + 0.2 × 0.25 = 0.85. At t =
  // 1 the old one is no longer drawn.
  if (t < 1 && !previousIcon_.isNull()) paintIcon(p, previousIcon_, content, iconSize_, faded(color, 1 - t));
  // This inner save keeps the swap scale on the new icon alone.
  p.save();
  const qreal iconScale = kIconSwapStartScale + (1 - kIconSwapStartScale) * t;
  p.translate(c);
  p.scale(iconScale, iconScale);
  p.translate(-c);
  paintIcon(p, icon_, content, iconSize_, faded(color, t));
  p.restore();
  p.restore();
}

// ---- text button

VnTextButton::VnTextButton(const QString& label, QWidget* parent) : VnPressable(parent), hover_(this, 0) {
  setLabel(label);
}

void VnTextButton::setLabel(const QString& label) {
  label_ = label;
  setSemanticLabel(label);
  updateGeometry();
  update();
}

void VnTextButton::setIcon(VnIcon icon) {
  icon_ = icon;
  updateGeometry();
  update();
}

void VnTextButton::statesChanged() {
  // states() hides hover while there is no action, so losing the action also fades the hover fill
  // out.
  hover_.animateTo(states().hovered ? 1 : 0, VnMotion::of(this, VnMotion::kControl));
}

QSizeF VnTextButton::contentSizeHint() const {
  const VnTextStyle style = VnType(VnContext::vn(this)).button();
  const QSizeF text = measureText(label_, style);
  const qreal icon = icon_.isNull() ? 0 : kTextButtonIconGap + kButtonIcon;
  // The text width is rounded up so that the label is not cut by a fraction of a pixel. A label
  // 50.3 wide with an icon gives 51 + 20 + 20 = 91. The icon raises the height only when it is
  // taller than the text.
  return {std::ceil(text.width()) + icon + 2 * kTextButtonPadX,
          std::max(text.height(), icon > 0 ? kButtonIcon : 0) + 2 * kTextButtonPadY};
}

void VnTextButton::paintContent(QPainter& p, const QRectF& content, const VnStates&) {
  const auto& palette = VnContext::vn(this);
  // The fill's own alpha is multiplied by the hover progress, so it fades in from nothing and ends
  // at the palette's alpha.
  drawBox(p, content, borderRadius(), withAlpha(palette.hoverFill, palette.hoverFill.alphaF() * hover_.value()));
  const VnTextStyle style = VnType(palette).button().withColor(palette.accent);
  const QRectF inner = content.adjusted(kTextButtonPadX, kTextButtonPadY, -kTextButtonPadX, -kTextButtonPadY);
  const qreal iconRoom = icon_.isNull() ? 0 : kTextButtonIconGap + kButtonIcon;
  // The label gives up the same room on the right that contentSizeHint reserved for the icon; both
  // sums must stay equal.
  drawText(p, inner.adjusted(0, 0, -iconRoom, 0), Qt::AlignLeft | Qt::AlignVCenter, label_, style);
  if (!icon_.isNull())
    paintIcon(p, icon_, QRectF(inner.right() - kButtonIcon, inner.center().y() - kButtonIcon / 2, kButtonIcon, kButtonIcon),
              kButtonIcon, palette.accent);
}

// ---- menu item

VnMenuItem::VnMenuItem(VnIcon icon, const QString& label, QWidget* parent)
    : VnPressable(parent), icon_(icon), label_(label) {
  // With the ring inside, contentRect() keeps no room for it and the fill covers the full 40 px of
  // the item.
  setFocusRingOutside(false);
  setSemanticLabel(label);
  // Replaces the fixed policy set by VnPressable, so items stretch to the width of their menu.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(40);
}

void VnMenuItem::setShortcut(const QString& shortcut) {
  shortcut_ = shortcut;
  update();
}

void VnMenuItem::setDanger(bool danger) {
  danger_ = danger;
  update();
}

QColor VnMenuItem::labelColor() const {
  const auto& p = VnContext::vn(this);
  if (states().disabled) return p.textDisabled;
  return danger_ ? p.danger : p.textPrimary;
}

QSizeF VnMenuItem::contentSizeHint() const {
  const VnType type(VnContext::vn(this));
  // Mirrors the layout in paintContent: 12 + 18 + 12 puts the label at 42 px, and 12 more follow
  // it, so an item without a shortcut is its label plus 54 px wide.
  qreal w = 2 * kMenuPadding + kMenuIcon + kMenuGap + measureText(label_, type.body()).width();
  if (!shortcut_.isEmpty()) w += kMenuGap + measureText(shortcut_, type.meta()).width();
  return {std::ceil(w), 40};
}

void VnMenuItem::paintContent(QPainter& p, const QRectF& content, const VnStates& s) {
  const auto& palette = VnContext::vn(this);
  const VnType type(palette);
  const QColor fill = s.disabled  ? QColor(Qt::transparent)
                     : s.pressed ? palette.pressedFill
                     : s.hovered ? palette.hoverFill
                                 : QColor(Qt::transparent);
  drawBox(p, content, borderRadius(), fill);
  QRectF inner = content.adjusted(kMenuPadding, 0, -kMenuPadding, 0);
  const QColor iconColor = s.disabled ? palette.textDisabled : danger_ ? palette.danger : palette.textMuted;
  paintIcon(p, icon_, QRectF(inner.left(), inner.center().y() - kMenuIcon / 2, kMenuIcon, kMenuIcon), kMenuIcon,
            iconColor);
  // From here on inner is the room left for text; the shortcut takes its share from the right
  // first and the label gets the rest.
  inner.setLeft(inner.left() + kMenuIcon + kMenuGap);
  if (!shortcut_.isEmpty()) {
    const VnTextStyle meta = type.meta();
    const qreal w = measureText(shortcut_, meta).width();
    drawText(p, QRectF(inner.right() - w, inner.top(), w, inner.height()), Qt::AlignRight | Qt::AlignVCenter, shortcut_,
             s.disabled ? meta.withColor(palette.textDisabled) : meta, false);
    inner.setRight(inner.right() - w - kMenuGap);
  }
  drawText(p, inner, Qt::AlignLeft | Qt::AlignVCenter, label_, type.body().withColor(labelColor()));
}

// ---- primary and secondary buttons

VnButtonBase::VnButtonBase(const QString& label, bool primary, QWidget* parent)
    : VnPressable(parent), label_(label), primary_(primary) {
  setSemanticLabel(label);
  spin_.setInterval(kSpinStepMs);
  // The phase wraps at 1 and stays in [0, 1). Each tick only asks for a repaint; the ring is drawn
  // in paintContent.
  QObject::connect(&spin_, &QTimer::timeout, this, [this] {
    phase_ = std::fmod(phase_ + 0.02, 1.0);
    update();
  });
}

void VnButtonBase::setLabel(const QString& label) {
  label_ = label;
  setSemanticLabel(label);
  updateGeometry();
  update();
}

void VnButtonBase::setIcon(VnIcon icon) {
  icon_ = icon;
  updateGeometry();
  update();
}

void VnButtonBase::setIconPainter(IconPainter painter) {
  iconPainter_ = std::move(painter);
  update();
}

void VnButtonBase::setBusy(bool busy) {
  busy_ = busy;
  if (busy) {
    // The phase is not reset, so a ring shown again goes on from where it stopped.
    spin_.start();
  } else {
    spin_.stop();
  }
  // Must follow the change of busy_, which applyAction reads to withhold or restore the action.
  applyAction();
}

void VnButtonBase::addSemanticState(QAccessible::State& state) const {
  // The base adds the disabled state by itself while the action is withheld, so a busy button is
  // reported as both busy and disabled.
  VnPressable::addSemanticState(state);
  state.busy = busy_;
}

void VnButtonBase::setAction(std::function<void()> action) {
  action_ = std::move(action);
  applyAction();
}

// An empty function disables the button through setOnPressed, while action_ keeps the real one for
// when the work ends. An action set while busy is stored the same way and takes effect later.
void VnButtonBase::applyAction() { setOnPressed(busy_ ? std::function<void()>() : action_); }

VnButtonStyle VnButtonBase::style() const { return vnButtonStyle(this, primary_, danger_); }

QSizeF VnButtonBase::contentSizeHint() const {
  const VnButtonStyle s = style();
  const QSizeF text = measureText(label_, s.text());
  // The ring takes the icon's place, so a button with an icon asks for the same size whether busy
  // or not.
  const bool lead = busy_ || !icon_.isNull();
  return {std::ceil(text.width()) + (lead ? kButtonIcon + kButtonGap : 0) + 2 * VnButtonStyle::kPaddingX,
          std::ceil(std::max(text.height(), lead ? kButtonIcon : 0.0)) + 2 * VnButtonStyle::kPaddingY};
}

void VnButtonBase::paintContent(QPainter& p, const QRectF& content, const VnStates& states) {
  const VnButtonStyle s = style();
  drawBox(p, content, VnButtonStyle::kRadius, s.background(states), s.outline(states));
  const QColor fg = s.foreground(states);
  const VnTextStyle text = s.text().withColor(fg);
  const qreal textWidth = measureText(label_, text).width();
  const bool lead = busy_ || !icon_.isNull();
  const qreal total = textWidth + (lead ? kButtonIcon + kButtonGap : 0);
  // Lead and label are centred as one group. With a label 60 wide and an icon, total is 84: the
  // icon starts 42 left of the centre and the label 18 left of it.
  qreal x = content.center().x() - total / 2;
  const QRectF lead16(x, content.center().y() - kButtonIcon / 2, kButtonIcon, kButtonIcon);
  if (busy_) {
    drawProgressRing(p, lead16, 2, ringColor(s, states), phase_);
  } else if (!icon_.isNull()) {
    // A custom painter replaces only the drawing of a non-null icon; it gets the same box and
    // colour and is not called while busy.
    if (iconPainter_) {
      iconPainter_(p, icon_, lead16, kButtonIcon, fg);
    } else {
      paintIcon(p, icon_, lead16, kButtonIcon, fg);
    }
  }
  if (lead) x += kButtonIcon + kButtonGap;
  drawText(p, QRectF(x, content.top(), content.right() - x, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
           label_, text, false);
}

void VnButtonBase::setDanger(bool danger) {
  danger_ = danger;
  // The style is built anew on each paint, so a repaint is enough.
  update();
}

}  // namespace vn::kit
