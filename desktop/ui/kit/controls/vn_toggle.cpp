// Toggle drawing and its knob animation.
#include "desktop/ui/kit/controls/vn_toggle.h"

#include <QAccessible>
#include <QPainter>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/paint/vn_paint.h"

namespace vn::kit {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;

namespace {
// Paints a switch and reports the opposite of the shown value when pressed, leaving value_ to the
// owner's setValue. Two animations run independently: position_ follows the value, and knob_
// follows hover and press, and paintContent combines their current values on each paint.
constexpr qreal kTrackRadius = 10;
constexpr qreal kFocusRadius = 16;
}  // namespace

VnToggle::VnToggle(QWidget* parent) : VnPressable(parent), position_(this, 0), knob_(this, kKnob) {
  setBorderRadius(kFocusRadius);
  setOnPressed([this] {
    if (onChanged_) onChanged_(!value_);
  });
  // setValue returns early for an unchanged value, so the initial unchecked state has to be
  // announced here.
  setSemanticChecked(this, value_);
}

void VnToggle::setValue(bool value) {
  if (value == value_) return;
  value_ = value;
  position_.animateTo(value ? 1 : 0, VnMotion::of(this, VnMotion::kControl));
  setAccessibleDescription(value ? QStringLiteral("on") : QStringLiteral("off"));
  setSemanticChecked(this, value);
  update();
}

void VnToggle::setOnChanged(std::function<void(bool)> onChanged) { onChanged_ = std::move(onChanged); }

void VnToggle::setLabel(const QString& label) { setSemanticLabel(label); }

void VnToggle::statesChanged() {
  const VnStates s = states();
  knob_.animateTo(s.hovered || s.pressed ? kKnobHovered : kKnob, VnMotion::of(this, VnMotion::kControl));
}

QColor VnToggle::trackFill() const {
  const auto& p = VnContext::vn(this);
  const VnStates s = states();
  // Pressing darkens the track only while on; while off, just hovering changes it.
  if (value_) return s.hovered || s.pressed ? p.accentPressed : p.accent;
  return s.hovered ? p.hoverFill : p.canvas;
}

QColor VnToggle::knobColor() const {
  const auto& p = VnContext::vn(this);
  return value_ ? p.onAccent : p.textDisabled;
}

void VnToggle::paintContent(QPainter& p, const QRectF& content, const VnStates&) {
  const auto& palette = VnContext::vn(this);
  const QRectF track(content.center().x() - kTrack.width() / 2, content.center().y() - kTrack.height() / 2,
                     kTrack.width(), kTrack.height());
  drawBox(p, track, kTrackRadius, trackFill(), value_ ? palette.accent : palette.textDisabled);
  const qreal d = knob_.value();
  // The travel ends depend on the current diameter, so the knob keeps its 4 px padding while it
  // grows. With the track from 4 to 44, a 12 px knob's centre moves between 14 and 34 and a 14 px
  // one's between 15 and 33; position 0.5 gives 24 for both.
  const qreal left = track.left() + kPadding + d / 2;
  const qreal right = track.right() - kPadding - d / 2;
  const QPointF centre(left + (right - left) * position_.value(), track.center().y());
  p.setPen(Qt::NoPen);
  p.setBrush(knobColor());
  p.drawEllipse(centre, d / 2, d / 2);
}

}  // namespace vn::kit
