// Focus nodes and rebuilt sections.
#include "desktop/features/phone/parts/phone_focus.h"

#include <QApplication>
#include <QVBoxLayout>

namespace vn::phone {

// Tests and moves keyboard focus through Qt's application-wide focus widget, and carries it by
// object name when a section swaps its child: the name is read from the old child, then looked up
// in the new one. A node's pointer clears itself when its control is destroyed, so the node then
// answers false and ignores focus requests.
bool FocusNode::hasFocus() const {
  QWidget* focused = QApplication::focusWidget();
  return control_ && focused && (focused == control_ || control_->isAncestorOf(focused));
}

bool FocusNode::attached() const {
  return control_ && control_->isVisible() && control_->isEnabled() && control_->focusPolicy() != Qt::NoFocus;
}

void FocusNode::requestFocus() const {
  if (control_) control_->setFocus(Qt::OtherFocusReason);
}

Section::Section(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  setVisible(false);
}

void Section::set(QWidget* child) {
  // Read before the old child is hidden, because hiding takes the focus away and the key would
  // come back empty.
  const QString focused = child_ ? focusedKeyIn(child_) : QString();
  if (child_) {
    child_->hide();
    child_->deleteLater();
    layout_->removeWidget(child_);
  }
  child_ = child;
  if (child) {
    child->setParent(this);
    layout_->addWidget(child);
    child->show();
  }
  setVisible(child != nullptr);
  if (child && !focused.isEmpty()) focusKeyIn(child, focused);
}

QString focusedKeyIn(const QWidget* root) {
  QWidget* focused = QApplication::focusWidget();
  if (!focused || !root || !(root == focused || root->isAncestorOf(focused))) return {};
  // Climbs up to and including the root, so an unnamed inner widget answers with its nearest named
  // ancestor.
  for (QWidget* w = focused; w && w != root->parentWidget(); w = w->parentWidget()) {
    if (!w->objectName().isEmpty()) return w->objectName();
  }
  return {};
}

bool focusKeyIn(QWidget* root, const QString& key) {
  QWidget* target = root->objectName() == key ? root : root->findChild<QWidget*>(key);
  if (!target) return false;
  target->setFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace vn::phone
