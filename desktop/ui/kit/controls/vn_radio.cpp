// The kit's radio button drawing.
#include "desktop/ui/kit/controls/vn_radio.h"

#include <QPainter>

#include <cmath>

#include "desktop/theme/vn_context.h"

namespace vn::kit {

namespace {
// Draws a radio button in colours looked up from the theme at each paint, while QRadioButton keeps
// the checked, down and focus state. Enter and leave events maintain hovered_ and request a
// repaint. statesOf joins that flag with the base class's state, and both ringColor and paintEvent
// go through it, so the reported ring colour matches the painted one.
desktoptheme::VnStates statesOf(const QRadioButton& b, bool hovered) {
  return {!b.isEnabled(), hovered, b.isDown(), b.hasFocus()};
}
}  // namespace

VnRadioButton::VnRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
  setAttribute(Qt::WA_Hover);
}

QSize VnRadioButton::sizeHint() const {
  const QFontMetrics fm(font());
  // Has to agree with paintEvent: for a 50 px text the width is 20 + 8 + 50 + 2 = 80, and there
  // the label starts at 21 + 8 = 29, which leaves 51 px, enough to avoid eliding.
  const int textWidth = text().isEmpty() ? 0 : kLabelGap + fm.horizontalAdvance(text());
  return {int(std::ceil(kDiameter)) + textWidth + 2, std::max(int(std::ceil(kDiameter)) + 4, fm.height() + 4)};
}

QColor VnRadioButton::ringColor() const {
  return desktoptheme::vnThemeOf(this).radio.ring(isChecked(), statesOf(*this, hovered_));
}

void VnRadioButton::paintEvent(QPaintEvent*) {
  const desktoptheme::VnTheme& theme = desktoptheme::vnThemeOf(this);
  const desktoptheme::VnPalette& palette = desktoptheme::VnContext::vn(this);
  const desktoptheme::VnStates s = statesOf(*this, hovered_);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF ring(1, (height() - kDiameter) / 2, kDiameter, kDiameter);
  const qreal band = theme.radio.ringWidth(isChecked(), s);
  p.setPen(Qt::NoPen);
  p.setBrush(theme.radio.ring(isChecked(), s));
  // A full disc first; the smaller one drawn over it leaves just a band of the ring's width
  // showing.
  p.drawEllipse(ring);
  p.setBrush(theme.radio.fill(isChecked(), s));
  p.drawEllipse(ring.adjusted(band, band, -band, -band));
  if (hasFocus()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme.focusBorder.outerColor, 2));
    p.drawEllipse(ring.adjusted(-1, -1, 1, 1));
  }
  // Comes after the focus outline, so a radio without text still shows its focus.
  if (text().isEmpty()) return;
  p.setPen(isEnabled() ? palette.textPrimary : palette.textDisabled);
  p.setFont(font());
  const QRectF label(ring.right() + kLabelGap, 0, width() - ring.right() - kLabelGap, height());
  p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
             fontMetrics().elidedText(text(), Qt::ElideRight, int(label.width())));
}

void VnRadioButton::enterEvent(QEnterEvent* e) {
  hovered_ = true;
  update();
  QRadioButton::enterEvent(e);
}

void VnRadioButton::leaveEvent(QEvent* e) {
  hovered_ = false;
  update();
  QRadioButton::leaveEvent(e);
}

}  // namespace vn::kit
