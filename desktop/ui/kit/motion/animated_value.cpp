// Animated values driven by one QVariantAnimation each.
#include "desktop/ui/kit/motion/animated_value.h"

namespace vn::kit {

// Holds a number that a QVariantAnimation moves, storing each step and asking the owner to
// repaint. animateTo() starts from the value reached so far, so a new target midway causes no
// jump.
AnimatedValue::AnimatedValue(QWidget* owner, qreal initial, QEasingCurve curve)
    : owner_(owner), animation_(new QVariantAnimation(owner)), value_(initial), target_(initial) {
  animation_->setEasingCurve(curve);
  QObject::connect(animation_, &QVariantAnimation::valueChanged, owner, [this](const QVariant& v) {
    value_ = v.toReal();
    owner_->update();
  });
}

void AnimatedValue::animateTo(qreal target, std::chrono::milliseconds duration) {
  // Asking again for the target under way must not restart the easing.
  if (target == target_ && (running() || value_ == target)) return;
  target_ = target;
  animation_->stop();
  if (duration.count() <= 0) {
    value_ = target;
    owner_->update();
    return;
  }
  animation_->setStartValue(value_);
  animation_->setEndValue(target);
  animation_->setDuration(static_cast<int>(duration.count()));
  animation_->start();
}

}  // namespace vn::kit
