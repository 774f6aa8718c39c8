// Fading a control in and out under the motion policy.
#include "desktop/ui/kit/motion/fade_toggle.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

#include "desktop/theme/vn_motion.h"

namespace vn::kit {

using desktoptheme::VnMotion;

// Fades a widget through an opacity effect driven by a linear animation. setShown() starts a fade
// or, when the motion policy leaves no time for one, calls jump(); both set shown_ and the mouse
// transparency before the opacity moves, and apply() keeps opacity_ and the effect in step. The
// toggle is a child of its target, which is how of() finds it.
FadeToggle::FadeToggle(QWidget* target, std::chrono::milliseconds duration, bool shown)
    : QObject(target),
      target_(target),
      duration_(duration),
      animation_(new QVariantAnimation(this)),
      shown_(shown),
      opacity_(shown ? 1.0 : 0.0) {
  effect_ = new QGraphicsOpacityEffect(target);
  target->setGraphicsEffect(effect_);
  animation_->setEasingCurve(QEasingCurve::Linear);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toDouble()); });
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    // A fade in finishes here too and must leave the target visible.
    if (!shown_) target_->hide();
  });
  jump(shown);
}

FadeToggle* FadeToggle::of(const QWidget* target) {
  if (!target) return nullptr;
  for (QObject* child : target->children()) {
    // The class has no Q_OBJECT, so qobject_cast cannot pick it out.
    if (auto* toggle = dynamic_cast<FadeToggle*>(child)) return toggle;
  }
  return nullptr;
}

void FadeToggle::apply(double opacity) {
  opacity_ = opacity;
  // At full opacity the control paints directly, without the effect's buffer.
  effect_->setEnabled(opacity < 1.0);
  effect_->setOpacity(opacity);
}

void FadeToggle::jump(bool shown) {
  animation_->stop();
  shown_ = shown;
  target_->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
  apply(shown ? 1.0 : 0.0);
  target_->setVisible(shown);
}

void FadeToggle::setShown(bool shown) {
  if (shown == shown_) return;
  const auto duration = VnMotion::of(target_, duration_);
  if (duration.count() <= 0) {
    jump(shown);
    return;
  }
  // stop() does not emit finished, so an interrupted fade out does not hide the target.
  animation_->stop();
  shown_ = shown;
  target_->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
  // Turning back at opacity 0.4 goes on from 0.4.
  const double from = target_->isHidden() && shown ? 0.0 : opacity_;
  apply(from);
  if (shown) target_->show();
  animation_->setStartValue(from);
  animation_->setEndValue(shown ? 1.0 : 0.0);
  animation_->setDuration(static_cast<int>(duration.count()));
  animation_->start();
}

}  // namespace vn::kit
