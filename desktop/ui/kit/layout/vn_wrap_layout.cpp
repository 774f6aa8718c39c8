// The wrapping row.
#include "desktop/ui/kit/layout/vn_wrap_layout.h"
#include "desktop/ui/kit/layout/clear_layout.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace vn::kit {

// Lays items out from left to right in runs. arrange() serves both heightForWidth(), which only
// measures, and setGeometry(), which also places the items, so both break the runs by the same
// rule. Items that report themselves empty, as those of hidden widgets do, take neither space nor
// spacing.
VnWrapLayout::VnWrapLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontal_(horizontalSpacing), vertical_(verticalSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

VnWrapLayout::~VnWrapLayout() {
  // Done here because virtual calls such as takeAt() no longer reach this class once the base
  // destructor runs.
  clearLayout(this, LayoutWidgets::keep);
}

void VnWrapLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* VnWrapLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* VnWrapLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int VnWrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize VnWrapLayout::minimumSize() const {
  QSize size;
  // The widest single item sets the minimum width, as the others can wrap below it.
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize VnWrapLayout::sizeHint() const {
  // One run: the width of every item side by side.
  int width = 0;
  int height = 0;
  int shown = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    width += hint.width() + (shown++ > 0 ? horizontal_ : 0);
    height = std::max(height, hint.height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void VnWrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int VnWrapLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  struct Placed {
    QLayoutItem* item;
    QSize size;
    int x;
  };
  std::vector<Placed> run;
  int y = area.y();
  int runHeight = 0;
  int x = area.x();
  const auto flush = [&] {
    if (apply) {
      for (const Placed& p : run) {
        // Items are placed only when their run is complete, because centring needs the height of
        // its tallest item: one 20 high in a run of 32 sits 6 lower.
        p.item->setGeometry(QRect(QPoint(p.x, y + (runHeight - p.size.height()) / 2), p.size));
      }
    }
    if (!run.empty()) y += runHeight;
    run.clear();
  };
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    QSize size = item->sizeHint().boundedTo(QSize(std::max(area.width(), 0), QWIDGETSIZE_MAX));
    // right() is the last column inside the area, hence the 1: in a width of 100, items of 60 and
    // 32 with spacing 8 just fit. The first item of a run is taken whatever its width.
    if (!run.empty() && x + size.width() > area.right() + 1) {
      flush();
      y += vertical_;
      x = area.x();
      runHeight = 0;
    }
    if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(size.width()));
    run.push_back({item, size, x});
    x += size.width() + horizontal_;
    runHeight = std::max(runHeight, size.height());
  }
  flush();
  const QMargins m = contentsMargins();
  return y - area.y() + m.top() + m.bottom();
}

}  // namespace vn::kit
