// Keeping a scrolled page in place across a rebuild of a part of it.
#include "desktop/ui/kit/layout/scroll_keeper.h"

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace vn::kit {

namespace {

constexpr int kViewMargin = 24;
// How long a rebuilt page may take to reach its height again.
constexpr int kSettleMs = 1000;
// The name of a kept place's watch on its scroll bar.
constexpr char kKeeperWatch[] = "vn-kept-scroll-place";

QScrollArea* scrollAreaAround(QWidget* widget) {
  for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
  }
  return nullptr;
}

}  // namespace

ScrollKeeper::ScrollKeeper(QWidget* inside) : area_(scrollAreaAround(inside)) {
  if (area_) value_ = area_->verticalScrollBar()->value();
}

ScrollKeeper::~ScrollKeeper() {
  if (!area_) return;
  QScrollBar* bar = area_->verticalScrollBar();
  bar->setValue(value_);
  // The new content gets its height when its layouts have run and its
  // widgets are shown, some turns of the loop later; on the way the page may
  // be shorter for a moment. The place is put back whenever the range changes
  // in that time, until the user scrolls.
  auto* watch = new QObject(bar);
  watch->setObjectName(QString::fromLatin1(kKeeperWatch));
  QObject::connect(bar, &QScrollBar::rangeChanged, watch, [bar, value = value_](int, int max) {
    if (max >= value) bar->setValue(value);
  });
  QObject::connect(bar, &QScrollBar::actionTriggered, watch, [watch] { watch->deleteLater(); });
  QTimer::singleShot(kSettleMs, watch, [watch] { watch->deleteLater(); });
}

void bringIntoView(QWidget* widget) {
  QPointer<QWidget> target(widget);
  QTimer::singleShot(0, widget, [target] {
    QScrollArea* area = target ? scrollAreaAround(target) : nullptr;
    if (!area) return;
    // The line the user's action brought wins over a place kept for a rebuild.
    const QList<QObject*> watches = area->verticalScrollBar()->findChildren<QObject*>(
        QString::fromLatin1(kKeeperWatch), Qt::FindDirectChildrenOnly);
    for (QObject* watch : watches) delete watch;
    if (QWidget* content = area->widget(); content && content->layout()) content->layout()->activate();
    area->ensureWidgetVisible(target, 0, kViewMargin);
  });
}

}  // namespace vn::kit
