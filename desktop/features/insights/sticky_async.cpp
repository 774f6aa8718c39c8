// The frame of the sticky views.
#include "desktop/features/insights/sticky_async.h"

namespace vn::insightsscreen {

StickyFrame::StickyFrame(QWidget* parent)
    : QWidget(parent),
      layout_(new QVBoxLayout(this)),
      effect_(new QGraphicsOpacityEffect(this)),
      fade_(new QPropertyAnimation(effect_, "opacity", this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  effect_->setOpacity(1.0);
  // Painting through the effect costs a buffer; it is on only while dimmed.
  effect_->setEnabled(false);
  setGraphicsEffect(effect_);
  timer_.setSingleShot(true);
  // A coarse timer may fire 5 % early: a reload answered at 299 ms must not dim.
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    refreshing_ = true;
    fadeTo(kDimmed);
  });
}

void StickyFrame::setChild(QWidget* child) {
  if (child_) {
    // Out of the tree at once; deleted later, as the change may come from inside it.
    child_->hide();
    child_->setParent(nullptr);
    child_->deleteLater();
  }
  child_ = child;
  if (child_) layout_->addWidget(child_);
}

void StickyFrame::setWaiting(bool waiting) {
  if (waiting) {
    if (!refreshing_ && !timer_.isActive()) timer_.start(kDimAfter);
    return;
  }
  timer_.stop();
  if (refreshing_) {
    refreshing_ = false;
    fadeTo(1.0);
  }
}

void StickyFrame::fadeTo(double opacity) {
  fade_->stop();
  effect_->setEnabled(true);
  const auto duration = desktoptheme::VnMotion::of(this, kFade);
  if (duration.count() <= 0) {
    effect_->setOpacity(opacity);
  } else {
    fade_->setDuration(static_cast<int>(duration.count()));
    fade_->setStartValue(effect_->opacity());
    fade_->setEndValue(opacity);
    fade_->start();
  }
  if (opacity >= 1.0 && duration.count() <= 0) effect_->setEnabled(false);
}

}  // namespace vn::insightsscreen
