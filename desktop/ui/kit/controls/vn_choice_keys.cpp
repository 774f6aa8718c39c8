// Keys and focus ring of a choice group.
#include "desktop/ui/kit/controls/vn_choice_keys.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/controls/vn_segmented.h"

namespace vn::kit {

VnChoiceKeys::VnChoiceKeys(int count, int current, std::function<void(int)> onChanged, QColor focusColor,
                           const QString& label, QWidget* child, qreal radius, QWidget* parent)
    : QWidget(parent), count_(count), current_(current), onChanged_(std::move(onChanged)),
      focusColor_(focusColor), radius_(radius) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(label);
  auto* layout = new QHBoxLayout(this);
  // 2 px for the ring and 2 px of air make a 4-px margin, so the child does not cover the ring
  // painted at the widget's edge.
  const int ring = static_cast<int>(kRing) + 2;
  layout->setContentsMargins(ring, ring, ring, ring);
  layout->addWidget(child);
}

bool VnChoiceKeys::focusRingVisible() const { return hasFocus() && keyboard_; }

void VnChoiceKeys::keyPressEvent(QKeyEvent* e) {
  const auto target = choiceKeyTarget(e->key(), current_, count_);
  if (!target) return QWidget::keyPressEvent(e);
  // Set before the comparison below, so a key that cannot move the choice, such as an arrow at the
  // last option, still shows the ring.
  keyboard_ = true;
  update();
  if (*target == current_) return;
  // Stored before the callback, so a listener that reads current() gets the new index.
  current_ = *target;
  if (onChanged_) onChanged_(*target);
}

void VnChoiceKeys::mousePressEvent(QMouseEvent* e) {
  // Needed besides focusInEvent: a click on a group that already has focus brings no new focus
  // event, and the ring would stay.
  keyboard_ = false;
  update();
  QWidget::mousePressEvent(e);
}

void VnChoiceKeys::focusInEvent(QFocusEvent* e) {
  keyboard_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
  update();
  QWidget::focusInEvent(e);
}

void VnChoiceKeys::focusOutEvent(QFocusEvent* e) {
  keyboard_ = false;
  update();
  QWidget::focusOutEvent(e);
}

void VnChoiceKeys::paintEvent(QPaintEvent*) {
  if (!focusRingVisible()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  drawBox(p, QRectF(rect()), radius_, Qt::transparent, focusColor_, kRing);
}

}  // namespace vn::kit
