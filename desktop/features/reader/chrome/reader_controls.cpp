// The reader's icon button and pill.
#include "desktop/features/reader/chrome/reader_controls.h"

#include "desktop/features/reading/state/reader_text_styles.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/text/vn_text.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vn::reader {

namespace {

// These sizes are natural ones. The scale is applied once by ScaledPaint when painting and once in
// contentSizeHint(), so the painting code uses them unscaled.
constexpr qreal kRadius = 8;
constexpr qreal kLabelPadding = 10;
constexpr qreal kLabelGap = 6;
constexpr qreal kLabelSize = 12;
constexpr qreal kDisabledAlpha = 0.5;
constexpr std::chrono::milliseconds kFillFade{150};
constexpr qreal kPillPadding = 16;
constexpr qreal kPillIcon = 14;
constexpr qreal kPillGap = 8;
constexpr qreal kPillText = 14;
constexpr qreal kPillHoverMix = 0.15;

qreal textWidth(const QString& text, const theme::VnTextStyle& style) {
  // Sizing and painting both measure through here, so a control is as wide as the text it later
  // draws.
  return kit::layoutMeasurer(style.font())->width(text);
}

void drawText(QPainter& p, const QRectF& box, const QString& text, const theme::VnTextStyle& style, Qt::Alignment align) {
  p.save();
  p.setFont(style.font());
  p.setPen(style.color);
  p.drawText(box, int(align | Qt::AlignVCenter), text);
  p.restore();
}

}  // namespace

// Alpha is mixed like the colour channels, and the amount is not clamped, so it has to lie in
// 0..1. A channel going from 0.2 to 0.8 at 0.15 gives 0.29.
QColor mixColors(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t),
                          float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

ReaderIconButton::ReaderIconButton(kit::VnIcon icon, const QString& tooltip, const ReaderPalette& palette, QWidget* parent)
    : VnPressable(parent), icon_(icon), palette_(palette), fill_(this, 0) {
  setBorderRadius(kRadius);
  setTooltipText(tooltip);
}

void ReaderIconButton::setIcon(kit::VnIcon icon) {
  icon_ = icon;
  update();
}

void ReaderIconButton::setTooltipText(const QString& tooltip) {
  // The tooltip is set as the spoken name as well, so a caller that changes one, such as the
  // volume level, keeps both in step.
  setToolTip(tooltip);
  setSemanticLabel(tooltip);
}

void ReaderIconButton::setPalette(const ReaderPalette& palette) {
  palette_ = palette;
  update();
}

void ReaderIconButton::setBox(qreal boxSize, qreal iconSize) {
  box_ = boxSize;
  iconSize_ = iconSize;
  updateGeometry();
  // The button resizes itself at once, because the panel places it by hand and reads its width
  // straight after.
  resize(sizeHint());
}

void ReaderIconButton::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  // Active shares its fill with hover and press, so the change goes through the same animation as
  // a pointer state.
  statesChanged();
}

// Passing nullopt turns the button back into the square icon form, and the new size is applied at
// once.
void ReaderIconButton::setLabel(std::optional<QString> label, bool labelFirst) {
  label_ = std::move(label);
  labelFirst_ = labelFirst;
  updateGeometry();
  resize(sizeHint());
  update();
}

QColor ReaderIconButton::glyphColor() const {
  // Being disabled comes before being active: a button without an action is muted at half alpha
  // even while it is marked active.
  if (!isActionable()) {
    QColor c = palette_.panelTextMuted;
    c.setAlphaF(c.alphaF() * kDisabledAlpha);
    return c;
  }
  return active_ ? palette_.accent : palette_.panelText;
}

QColor ReaderIconButton::targetFill() const {
  const kit::VnStates s = states();
  return (active_ || s.hovered || s.pressed) ? palette_.panelRaised : Qt::transparent;
}

QColor ReaderIconButton::fillColor() const {
  QColor c = palette_.panelRaised;
  // The fade is an alpha on one colour, multiplied with the palette's own, so a translucent
  // panelRaised stays translucent at full fill.
  c.setAlphaF(c.alphaF() * fill_.value());
  return c;
}

void ReaderIconButton::statesChanged() {
  const kit::VnStates s = states();
  fill_.animateTo((active_ || s.hovered || s.pressed) ? 1 : 0, desktoptheme::VnMotion::of(this, kFillFade));
  update();
}

QSizeF ReaderIconButton::contentSizeHint() const {
  if (!label_) return {std::ceil(box_ * scale_), std::ceil(box_ * scale_)};
  // The text's colour has no bearing on the width, so a fixed one serves. An 18 px icon with a 30
  // px label needs 18 + 6 + 30 + 20 = 74 px; at scale 0.5 that is 37 by 18. The box size is the
  // least width.
  const qreal w = iconSize_ + kLabelGap + textWidth(*label_, chromeText(kLabelSize, 500, palette_.panelText)) +
                  2 * kLabelPadding;
  return {std::ceil(std::max(box_, std::ceil(w)) * scale_), std::ceil(box_ * scale_)};
}

void ReaderIconButton::setScale(qreal scale) {
  // The panel sets scales again on each layout pass, so an unchanged one returns before it costs a
  // resize and a repaint.
  if (scale == scale_) return;
  scale_ = scale;
  setBorderRadius(kRadius * scale);
  updateGeometry();
  resize(sizeHint());
  update();
}

// The painter is held by reference and must outlive this object. The scale must not be 0, as the
// box is divided by it: an 18 px box at 0.5 gives a natural box of 36.
ScaledPaint::ScaledPaint(QPainter& p, const QRectF& content, qreal scale) : p_(p) {
  p_.save();
  p_.translate(content.topLeft());
  p_.scale(scale, scale);
  natural_ = QRectF(0, 0, content.width() / scale, content.height() / scale);
}

// Restoring also undoes the pens, brushes and fonts set during the scope, not just the transform.
ScaledPaint::~ScaledPaint() { p_.restore(); }

void ReaderIconButton::paintContent(QPainter& p, const QRectF& box, const kit::VnStates&) {
  const ScaledPaint scaled(p, box, scale_);
  const QRectF content = scaled.natural();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  p.drawRoundedRect(content, kRadius, kRadius);
  const QColor colour = glyphColor();
  if (!label_) {
    kit::paintIcon(p, icon_, content, iconSize_, colour);
    return;
  }
  const theme::VnTextStyle style = chromeText(kLabelSize, 500, colour);
  const qreal labelWidth = textWidth(*label_, style);
  const qreal total = iconSize_ + kLabelGap + labelWidth;
  // Icon, gap and label are centred as one group. The two lambdas below move x on as they draw, so
  // the order in which they are called is the order on screen.
  qreal x = content.center().x() - total / 2;
  const auto icon = [&] {
    kit::paintIcon(p, icon_, QRectF(x, content.top(), iconSize_, content.height()), iconSize_, colour);
    x += iconSize_ + kLabelGap;
  };
  const auto label = [&] {
    // One spare pixel keeps a fractional text width from clipping the last letter.
    drawText(p, QRectF(x, content.top(), labelWidth + 1, content.height()), *label_, style, Qt::AlignLeft);
    x += labelWidth + kLabelGap;
  };
  if (labelFirst_) {
    label();
    icon();
  } else {
    icon();
    label();
  }
}

ReaderPill::ReaderPill(const ReaderPalette& palette, const QString& label, std::optional<kit::VnIcon> icon,
                       QWidget* parent)
    : VnPressable(parent), palette_(palette), icon_(icon) {
  setBorderRadius(kHeight / 2);
  // By now palette and icon are initialised, which the size computed in setLabel() depends on.
  setLabel(label);
}

void ReaderPill::setLabel(const QString& label) {
  label_ = label;
  setSemanticLabel(label);
  updateGeometry();
  resize(sizeHint());
  update();
}

void ReaderPill::setPalette(const ReaderPalette& palette) {
  palette_ = palette;
  update();
}

QColor ReaderPill::fillColor() const {
  const kit::VnStates s = states();
  // Hover mixes 15% of the panel text into the accent; a press has no colour of its own.
  return s.hovered ? mixColors(palette_.accent, palette_.panelText, kPillHoverMix) : palette_.accent;
}

QSizeF ReaderPill::contentSizeHint() const {
  theme::VnTextStyle style = chromeText(kPillText, 500, palette_.onAccent);
  style.lineHeight = 1.2;
  // The style has to match the one in paintContent(). A 40 px label with an icon gives 32 + 40 +
  // 14 + 8 = 94 px.
  qreal w = 2 * kPillPadding + textWidth(label_, style);
  if (icon_) w += kPillIcon + kPillGap;
  return {std::ceil(std::ceil(w) * scale_), std::ceil(kHeight * scale_)};
}

void ReaderPill::setScale(qreal scale) {
  if (scale == scale_) return;
  scale_ = scale;
  setBorderRadius(kHeight * scale / 2);
  updateGeometry();
  resize(sizeHint());
  update();
}

void ReaderPill::paintContent(QPainter& p, const QRectF& box, const kit::VnStates&) {
  const ScaledPaint scaled(p, box, scale_);
  const QRectF content = scaled.natural();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  p.drawRoundedRect(content, content.height() / 2, content.height() / 2);
  theme::VnTextStyle style = chromeText(kPillText, 500, palette_.onAccent);
  style.lineHeight = 1.2;
  qreal x = content.left() + kPillPadding;
  if (icon_) {
    kit::paintIcon(p, *icon_, QRectF(x, content.top(), kPillIcon, content.height()), kPillIcon, palette_.onAccent);
    x += kPillIcon + kPillGap;
  }
  drawText(p, QRectF(x, content.top(), content.right() - x, content.height()), label_, style, Qt::AlignLeft);
}

}  // namespace vn::reader
