// Marking, finding and focusing the dialogs over the window.
#include "desktop/ui/kit/overlays/window_dialogs.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace vn::kit {

namespace {

constexpr char kMark[] = "vnWindowDialog";

}  // namespace

void markWindowDialog(QWidget* dialog) { dialog->setProperty(kMark, true); }

QWidget* topWindowDialog(const QWidget* window) {
  if (!window) return nullptr;
  // Raising a child moves it to the end of its parent's children, so the last
  // shown one is on top.
  const QObjectList& children = window->children();
  for (auto it = children.crbegin(); it != children.crend(); ++it) {
    auto* child = qobject_cast<QWidget*>(*it);
    if (child && child->isVisible() && child->property(kMark).toBool()) return child;
  }
  return nullptr;
}

void focusWindowDialog(QWidget* dialog) {
  QWidget* focused = QApplication::focusWidget();
  if (focused && dialog->isAncestorOf(focused)) return;
  if (dialog->focusPolicy() == Qt::NoFocus) dialog->setFocusPolicy(Qt::StrongFocus);
  dialog->setFocus(Qt::PopupFocusReason);
}

}  // namespace vn::kit
