// Reading order by geometry, part by part.
#include "desktop/ui/kit/reading_order.h"

#include <QWidget>

#include <algorithm>
#include <functional>

namespace vn::kit {

namespace {

bool tabStop(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled(); }

QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Items in rows: one whose top lies at or past the bottom of the row so far
// starts the next row; each row reads from left to right.
template <class T>
void sortInRows(std::vector<T>& items, const std::function<QRect(const T&)>& rectOf) {
  std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return rectOf(a).top() < rectOf(b).top(); });
  size_t rowStart = 0;
  int rowBottom = 0;
  const auto closeRow = [&](size_t end) {
    std::stable_sort(items.begin() + long(rowStart), items.begin() + long(end),
                     [&](const T& a, const T& b) { return rectOf(a).left() < rectOf(b).left(); });
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const QRect r = rectOf(items[i]);
    if (i > rowStart && r.top() >= rowBottom) {
      closeRow(i);
      rowStart = i;
      rowBottom = 0;
    }
    // An empty widget (a zero-height spacer) holds no row open.
    rowBottom = std::max(rowBottom, r.top() + std::max(r.height(), 1));
  }
  closeRow(items.size());
}

struct Part {
  QWidget* widget;
  std::vector<QWidget*> stops;
};

std::vector<QWidget*> collect(const QWidget* part) {
  std::vector<Part> parts;
  for (QObject* o : part->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || w->isHidden()) continue;
    Part p{w, {}};
    if (tabStop(w)) p.stops.push_back(w);
    const std::vector<QWidget*> inner = collect(w);
    p.stops.insert(p.stops.end(), inner.begin(), inner.end());
    if (!p.stops.empty()) parts.push_back(std::move(p));
  }
  std::vector<QWidget*> out;
  bool layered = false;
  for (size_t i = 0; i < parts.size() && !layered; ++i)
    for (size_t j = i + 1; j < parts.size() && !layered; ++j)
      layered = parts[i].widget->geometry().intersects(parts[j].widget->geometry());
  if (layered) {
    // One part lies over another (a pinned bar over the page it scrolls):
    // what shows reads by where it shows.
    for (const Part& p : parts) out.insert(out.end(), p.stops.begin(), p.stops.end());
    sortInRows<QWidget*>(out, [](QWidget* const& w) { return globalRect(w); });
    return out;
  }
  // Parts side by side (the sidebar beside the page, two cards in a grid
  // row) stay whole, left before right.
  sortInRows<Part>(parts, [](const Part& p) { return p.widget->geometry(); });
  for (const Part& p : parts) out.insert(out.end(), p.stops.begin(), p.stops.end());
  return out;
}

}  // namespace

std::vector<QWidget*> readingOrder(const QWidget* root) { return root ? collect(root) : std::vector<QWidget*>{}; }

void followReadingOrder(const QWidget* root) {
  const std::vector<QWidget*> order = readingOrder(root);
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

}  // namespace vn::kit
