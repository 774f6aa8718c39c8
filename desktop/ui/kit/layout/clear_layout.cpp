// Emptying a layout that is about to be filled again.
#include "desktop/ui/kit/layout/clear_layout.h"

#include <QLayout>
#include <QString>
#include <QWidget>

namespace vn::kit {

namespace {

// Empties a layout recursively, handling each widget as the caller chose; retired widgets lose
// their name at once, so lookups by name can't find them before deletion.
void dispose(QWidget* widget, LayoutWidgets widgets) {
  switch (widgets) {
    case LayoutWidgets::keep: return;
    case LayoutWidgets::deleteNow: delete widget; return;
    case LayoutWidgets::retire:
      widget->hide();
      widget->setObjectName(QString());
      widget->deleteLater();
      return;
  }
}

}  // namespace

void clearLayout(QLayout* layout, LayoutWidgets widgets, QWidget* spare) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget(); widget && widget != spare) dispose(widget, widgets);
    if (QLayout* inner = item->layout()) clearLayout(inner, widgets, spare);
    // For a nested layout the item is that layout itself, so it must be emptied first.
    delete item;
  }
}

}  // namespace vn::kit
