// Cross-fading view switches.
#include "desktop/ui/kit/motion/vn_cross_fade.h"

#include "desktop/theme/vn_motion.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPropertyAnimation>

namespace vn::kit {

// Stacks the outgoing and incoming views in one grid cell and animates their opacity. setChild
// makes the new view current at once and hands the old one to fade, whose finished handler hides
// or deletes it. At most one view is tracked as leaving; a further switch ends that fade early.
VnCrossFade::VnCrossFade(ms in, ms out, QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)), in_(in), out_(out) {
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(0);
}

void VnCrossFade::setChild(QWidget* next, bool keepOld) {
  if (next == current_) return;
  QWidget* old = current_;
  // A view still fading out from an earlier switch goes at once.
  if (leaving_ && leaving_ != next) {
    if (leaving_->property("vnCrossFadeKeep").toBool()) {
      leaving_->setGraphicsEffect(nullptr);
      leaving_->hide();
    } else {
      leaving_->deleteLater();
    }
    leaving_ = nullptr;
  }
  if (next && next == leaving_) {
    // Called back while still fading out: it stays, without its fade.
    grid_->removeWidget(next);
    leaving_ = nullptr;
  }
  current_ = next;
  if (next) {
    if (next->parentWidget() != this) next->setParent(this);
    // Dropping the effect also destroys the animation it owns, so the interrupted fade-out of a
    // view called back can't finish later and hide or delete it.
    next->setGraphicsEffect(nullptr);
    grid_->addWidget(next, 0, 0, Qt::AlignTop);
    next->show();
  }
  const auto in = desktoptheme::VnMotion::of(this, in_);
  const auto out = desktoptheme::VnMotion::of(this, out_);
  if (old) {
    // Stored on the view because a later switch may cut this fade short and must still know
    // whether to hide or delete it.
    old->setProperty("vnCrossFadeKeep", keepOld);
    // With no duration, or while this widget is not visible, the old view goes at once.
    if (out.count() <= 0 || !isVisible()) {
      grid_->removeWidget(old);
      if (keepOld) old->hide();
      else old->deleteLater();
    } else {
      leaving_ = old;
      // The leaving view shares the cell with the new one, so it must not take its clicks while
      // fading.
      old->setAttribute(Qt::WA_TransparentForMouseEvents, true);
      fade(old, 1, 0, out, true, !keepOld);
    }
  }
  // The very first view has nothing to cross with and appears without a fade.
  if (next && old && in.count() > 0 && isVisible()) fade(next, 0, 1, in, false, false);
  if (next) next->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void VnCrossFade::fade(QWidget* w, double from, double to, ms duration, bool thenDrop, bool deleteAfter) {
  auto* effect = new QGraphicsOpacityEffect(w);
  effect->setOpacity(from);
  // Installing an effect deletes the previous one with its animation, so a view that leaves while
  // still fading in gets only the new fade.
  w->setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(static_cast<int>(duration.count()));
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  const QPointer<QWidget> target = w;
  connect(animation, &QPropertyAnimation::finished, this, [this, target, thenDrop, deleteAfter] {
    if (!target) return;
    if (!thenDrop) {
      // Painting through the effect costs a buffer: gone once the view stands.
      target->setGraphicsEffect(nullptr);
      return;
    }
    grid_->removeWidget(target);
    if (leaving_ == target) leaving_ = nullptr;
    target->setGraphicsEffect(nullptr);
    target->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (deleteAfter) target->deleteLater();
    else target->hide();
  });
  animation->start();
}

}  // namespace vn::kit
