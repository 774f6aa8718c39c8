// Slider geometry, drawing and pointer handling.
#include "desktop/ui/kit/controls/vn_slider.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/paint/vn_paint.h"

namespace vn::kit {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;

namespace {
// Turns pointer positions into values and values into a painted track and thumb, using the same
// clamped geometry functions for both. The slider never changes value_ on its own: dragging,
// clicking and screen reader input report through the start, changed and end callbacks, and the
// owner passes the result back with setValue. A press only records its position; the later move or
// release decides between a drag and a click.
constexpr qreal kOnDockTrackAlpha = 0.18;
constexpr qreal kThumbBorder = 2;
bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }
}  // namespace

double vnSliderFraction(double value, double max) {
  if (!positiveFinite(max) || std::isnan(value)) return 0;
  return std::clamp(value / max, 0.0, 1.0);
}

double vnSliderValueAt(std::optional<double> step, double x, double width, double max) {
  const double m = positiveFinite(max) ? max : 0;
  const double f = positiveFinite(width) ? x / width : 0;
  const double v = (std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0)) * m;
  if (step && *step > 0) {
    // With max 10 and step 4, a pointer at the right end gives round(2.5) * 4 = 12, which is cut
    // to 10, so the maximum can be reached even off the step grid. A step so small or large that
    // the result isn't finite falls through to the unsnapped value.
    const double r = std::round(v / *step) * *step;  // halves away from zero
    if (std::isfinite(r)) return std::clamp(r, 0.0, m);
  }
  return std::clamp(v, 0.0, m);
}

double vnSliderThumbLeft(double width, double fraction, double thumb) {
  // On a 200 px track a 14 px thumb sits at 0, 93 and 186 for fractions 0, 0.5 and 1. The inner
  // max keeps clamp's bounds in order when the track is narrower than the thumb.
  return std::clamp(fraction * width - thumb / 2, 0.0, std::max(0.0, width - thumb));
}

VnSlider::VnSlider(QWidget* parent) : QWidget(parent), thumb_(this, kThumb) {
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(height_);
  installSemanticFactory();
}

void VnSlider::setValue(double value) {
  if (value == value_) return;
  value_ = value;
  announceSemanticValue(this, value);
  update();
}

std::optional<SemanticControl::Value> VnSlider::semanticValue() const {
  const double max = std::isfinite(max_) && max_ > 0 ? max_ : 0;
  const double current = std::isnan(value_) ? 0 : std::clamp(value_, 0.0, max);
  return Value{current, max, step_ && *step_ > 0 ? *step_ : 0};
}

void VnSlider::setSemanticValue(double value) {
  const double max = semanticValue()->maximum;
  // Guards the division by max below.
  if (max <= 0 || std::isnan(value)) return;
  // The same value a press at that point of the track would give.
  const double v = vnSliderValueAt(step_, std::clamp(value, 0.0, max) / max, 1, max);
  if (onChangeStart_) onChangeStart_(v);
  if (onChanged_) onChanged_(v);
  if (onChangeEnd_) onChangeEnd_(v);
}

void VnSlider::setMaximum(double max) {
  max_ = max;
  update();
}

// Needs no repaint, as the step affects reported values but not the drawing.
void VnSlider::setStep(std::optional<double> step) { step_ = step; }

void VnSlider::setSemantics(const QString& label, const QString& value) {
  setAccessibleName(label);
  setAccessibleDescription(value);
}

void VnSlider::setSliderHeight(int height) {
  height_ = height;
  setFixedHeight(height);
}

void VnSlider::setOnDock(bool onDock) {
  onDock_ = onDock;
  update();
}

double VnSlider::trackWidth() const {
  const double w = width();
  return std::isfinite(w) ? w : 0;
}

double VnSlider::valueAt(double x) const { return vnSliderValueAt(step_, x, trackWidth(), max_); }

void VnSlider::refreshThumb() {
  // Testing dragging_ too keeps the thumb large during a drag whatever hovered_ says.
  thumb_.animateTo(hovered_ || dragging_ ? kThumbActive : kThumb, VnMotion::of(this, VnMotion::kControl));
}

void VnSlider::enterEvent(QEnterEvent*) {
  hovered_ = true;
  refreshThumb();
}

void VnSlider::leaveEvent(QEvent*) {
  hovered_ = false;
  refreshThumb();
}

void VnSlider::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  pressX_ = e->position().x();
}

void VnSlider::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_) return;
  const double x = e->position().x();
  if (!dragging_) {
    // Until the pointer has travelled the platform's drag distance nothing is reported, so a
    // slightly shaky click stays a click.
    if (std::abs(x - pressX_) < QApplication::startDragDistance()) return;
    dragging_ = true;
    refreshThumb();
    // The drag starts from the value under the original press, not from where the threshold was
    // crossed.
    if (onChangeStart_) onChangeStart_(valueAt(pressX_));
  }
  if (onChanged_) onChanged_(valueAt(x));
}

void VnSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (dragging_) {
    dragging_ = false;
    refreshThumb();
    // Carries value_, which changes only in setValue, so an owner sees the drag's last value here
    // if it has passed each change back.
    if (onChangeEnd_) onChangeEnd_(value_);
    return;
  }
  // A click reports the full start, changed, end sequence for the pressed point, ignoring small
  // movement before release.
  const double v = valueAt(pressX_);
  if (onChangeStart_) onChangeStart_(v);
  if (onChanged_) onChanged_(v);
  if (onChangeEnd_) onChangeEnd_(v);
}

void VnSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = VnContext::vn(this);
  const double w = trackWidth();
  const double fraction = vnSliderFraction(value_, max_);
  const qreal cy = height() / 2.0;
  const QColor track = onDock_ ? withAlpha(palette.dockText, kOnDockTrackAlpha) : palette.border;
  const QColor active = onDock_ ? palette.dockAccent : palette.accent;
  drawBox(p, QRectF(0, cy - kTrack / 2, w, kTrack), kTrack / 2, track);
  if (fraction > 0) drawBox(p, QRectF(0, cy - kTrack / 2, w * fraction, kTrack), kTrack / 2, active);
  const qreal d = thumb_.value();
  const QRectF thumb(vnSliderThumbLeft(w, fraction, d), cy - d / 2, d, d);
  drawBox(p, thumb, d / 2, active, onDock_ ? palette.dockSurface : palette.canvas, kThumbBorder);
}

}  // namespace vn::kit
