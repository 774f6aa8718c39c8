// Reading order by where the controls show, part by part.
#include "desktop/ui/kit/access/reading_order.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <iterator>
#include <numeric>

namespace vn::kit {

namespace {

// A widget whose focus goes to a child of its own is reached through that child.
bool tabStop(const QWidget* w) {
  if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled()) return false;
  const QWidget* proxy = w->focusProxy();
  return !proxy || !w->isAncestorOf(proxy);
}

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

// A child part: its stops in their own order, and where they lie in its parent.
struct Part {
  std::vector<QWidget*> stops;
  QRect bounds;
  bool layered = false;
};

std::vector<QWidget*> collect(const QWidget* part) {
  std::vector<Part> parts;
  // A layer over the others that covers the whole part (a badge's
  // announcement over the shell) floats: its controls come after the rest.
  std::vector<QWidget*> floating;
  for (QObject* o : part->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || w->isHidden()) continue;
    Part p;
    const std::vector<QWidget*> inner = collect(w);
    // A scroll area that holds controls is no stop of its own: they are.
    const bool holder = qobject_cast<QAbstractScrollArea*>(w) && !inner.empty();
    if (tabStop(w) && !holder) p.stops.push_back(w);
    p.stops.insert(p.stops.end(), inner.begin(), inner.end());
    // Where its controls show inside it: a layer as big as the window that
    // holds one card in a corner lies over that corner only.
    for (const QWidget* stop : p.stops) p.bounds |= QRect(stop->mapTo(part, QPoint(0, 0)), stop->size());
    p.bounds &= w->geometry();
    if (p.stops.empty()) continue;
    if (!parts.empty() && w->geometry().contains(part->rect())) {
      floating.insert(floating.end(), p.stops.begin(), p.stops.end());
      continue;
    }
    parts.push_back(std::move(p));
  }
  // Parts whose controls lie over each other's (a bar pinned over the page it
  // scrolls, a rail over the wall) read as one, by where each control shows;
  // the others stay whole, the sidebar's beside the page's, two cards side by
  // side.
  std::vector<size_t> group(parts.size());
  std::iota(group.begin(), group.end(), 0);
  const std::function<size_t(size_t)> root = [&](size_t i) { return group[i] == i ? i : group[i] = root(group[i]); };
  for (size_t i = 0; i < parts.size(); ++i)
    for (size_t j = i + 1; j < parts.size(); ++j)
      if (parts[i].bounds.intersects(parts[j].bounds)) group[root(j)] = root(i);
  std::vector<Part> merged;
  std::vector<long> at(parts.size(), -1);
  for (size_t i = 0; i < parts.size(); ++i) {
    const size_t r = root(i);
    if (at[r] < 0) {
      at[r] = long(merged.size());
      merged.push_back({});
    }
    Part& m = merged[size_t(at[r])];
    m.layered = !m.stops.empty();
    m.stops.insert(m.stops.end(), parts[i].stops.begin(), parts[i].stops.end());
    m.bounds |= parts[i].bounds;
  }
  std::vector<QWidget*> out;
  sortInRows<Part>(merged, [](const Part& p) { return p.bounds; });
  for (Part& m : merged) {
    if (m.layered) sortInRows<QWidget*>(m.stops, [](QWidget* const& w) { return globalRect(w); });
    out.insert(out.end(), m.stops.begin(), m.stops.end());
  }
  out.insert(out.end(), floating.begin(), floating.end());
  return out;
}

}  // namespace

std::vector<QWidget*> readingOrder(const QWidget* root) { return root ? collect(root) : std::vector<QWidget*>{}; }

QWidget* nextInOrder(const std::vector<QWidget*>& order, bool forward) {
  QWidget* focused = QApplication::focusWidget();
  if (!focused) return nullptr;
  // The focus sits on a stop, or inside one (a field's editor); a stop that
  // holds others (the reader page round its bars) is only the fallback.
  auto it = std::find(order.begin(), order.end(), focused);
  if (it == order.end()) {
    for (auto w = order.rbegin(); w != order.rend(); ++w) {
      if (!(*w)->isAncestorOf(focused)) continue;
      it = std::prev(w.base());
      break;
    }
  }
  if (it == order.end()) return nullptr;
  const long n = long(order.size());
  const long i = long(it - order.begin());
  return order[size_t(((forward ? i + 1 : i - 1) % n + n) % n)];
}

}  // namespace vn::kit
