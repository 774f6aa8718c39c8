// Stacking and fading the switcher's children.
#include "desktop/ui/kit/motion/cross_fade_switcher.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include <algorithm>

namespace vn::kit {

namespace {

// Stacks up to two children, current_ and leaving_, and swaps them by opposite opacity fades.
// show() first deletes a child still leaving, makes the new one current, and then either deletes
// the old one at once or lets it fade out and delete itself. The size hints cover both children,
// so the switcher keeps room for the old one during the fade.
QPropertyAnimation* fade(QWidget* child, qreal from, qreal to, std::chrono::milliseconds duration) {
  auto* effect = new QGraphicsOpacityEffect(child);
  effect->setOpacity(from);
  child->setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", child);
  animation->setDuration(static_cast<int>(duration.count()));
  animation->setStartValue(from);
  animation->setEndValue(to);
  return animation;
}

}  // namespace

CrossFadeSwitcher::CrossFadeSwitcher(QWidget* parent) : QWidget(parent) {}

void CrossFadeSwitcher::place(QWidget* child) {
  const int height = child->hasHeightForWidth() ? child->heightForWidth(width()) : child->sizeHint().height();
  // A child gets its own height, not the switcher's, and at least that of its size hint.
  child->setGeometry(0, 0, std::max(width(), 0), std::max(height, child->sizeHint().height()));
}

void CrossFadeSwitcher::show(QWidget* next, const QString& identity, std::chrono::milliseconds duration) {
  // Reparenting hides a widget, hence the explicit show() further down.
  next->setParent(this);
  const bool same = hasIdentity_ && identity == identity_;
  identity_ = identity;
  hasIdentity_ = true;
  // The QPointer turns null with the deletion, so fading() answers true afterwards only if a new
  // fade begins below.
  if (leaving_) delete leaving_;
  QWidget* old = current_;
  current_ = next;
  place(next);
  next->show();
  next->raise();
  if (!old) {
    updateGeometry();
    return;
  }
  if (same || duration.count() <= 0) {
    delete old;
    updateGeometry();
    return;
  }
  leaving_ = old;
  QPropertyAnimation* in = fade(next, 0, 1, duration);
  // Taking the effect off also deletes it, and the child paints directly again.
  QObject::connect(in, &QPropertyAnimation::finished, next, [next] { next->setGraphicsEffect(nullptr); });
  QPropertyAnimation* out = fade(old, 1, 0, duration);
  QObject::connect(out, &QPropertyAnimation::finished, old, [old] { old->deleteLater(); });
  in->start(QAbstractAnimation::DeleteWhenStopped);
  out->start(QAbstractAnimation::DeleteWhenStopped);
  updateGeometry();
}

QSize CrossFadeSwitcher::sizeHint() const {
  QSize size(0, 0);
  for (const QWidget* child : {current_.data(), leaving_.data()}) {
    if (child) size = size.expandedTo(child->sizeHint());
  }
  return size;
}

bool CrossFadeSwitcher::hasHeightForWidth() const { return current_ && current_->hasHeightForWidth(); }

int CrossFadeSwitcher::heightForWidth(int width) const {
  int height = 0;
  for (const QWidget* child : {current_.data(), leaving_.data()}) {
    if (child) height = std::max(height, child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height());
  }
  return height;
}

void CrossFadeSwitcher::resizeEvent(QResizeEvent*) {
  // Either pointer may be null: both before the first show(), leaving_ also once its fade has
  // ended.
  for (QWidget* child : {current_.data(), leaving_.data()}) {
    if (child) place(child);
  }
}

}  // namespace vn::kit
