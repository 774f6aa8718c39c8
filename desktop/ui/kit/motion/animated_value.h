// One animated number inside a control (a fill blend, a knob position, a
// scale), repainting its owner on every step.
#pragma once

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>

namespace vn::kit {

class AnimatedValue {
 public:
  AnimatedValue(QWidget* owner, qreal initial, QEasingCurve curve = QEasingCurve::OutCubic);

  // Moves towards `target` over `duration`; a zero duration jumps there at once.
  void animateTo(qreal target, std::chrono::milliseconds duration);
  qreal value() const { return value_; }
  qreal target() const { return target_; }
  bool running() const { return animation_->state() == QAbstractAnimation::Running; }

 private:
  QWidget* owner_;
  QVariantAnimation* animation_;
  qreal value_;
  qreal target_;
};

}  // namespace vn::kit
