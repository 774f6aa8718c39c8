// The column of rows built while in view.
#include "desktop/ui/kit/layout/lazy_rows.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace vn::kit {

// Keeps a map from index to row widget and fits it to what is in view. Showing, resizing, focus
// changes and moves, resizes or scrolls of the ancestors lead to sync(), which works out the
// wanted indices, drops the other rows, builds the missing ones through make_ and then renews the
// tab order. The column itself is as tall as all its rows together, so a scroll area around it
// scrolls as if every row existed.
LazyRows::LazyRows(int rowHeight, Make make, QWidget* parent)
    : QWidget(parent), rowHeight_(std::max(1, rowHeight)), make_(std::move(make)), anchor_(new QWidget(this)) {
  anchor_->setObjectName(QStringLiteral("lazy-rows-anchor"));
  anchor_->setFocusPolicy(Qt::NoFocus);
  anchor_->hide();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(0);
  // The row that takes the focus keeps its neighbours built, so Tab and
  // Shift+Tab always find the next row, even at the edge of the view.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && isAncestorOf(now)) sync();
  });
}

void LazyRows::setCount(int count) {
  for (auto& [index, row] : rows_) drop(row);
  rows_.clear();
  count_ = std::max(0, count);
  setFixedHeight(count_ * rowHeight_);
  sync();
}

QWidget* LazyRows::row(int index) const {
  const auto it = rows_.find(index);
  return it == rows_.end() ? nullptr : it->second;
}

std::vector<int> LazyRows::built() const {
  std::vector<int> out;
  out.reserve(rows_.size());
  for (const auto& entry : rows_) out.push_back(entry.first);
  return out;
}

void LazyRows::remake(int index) {
  const auto it = rows_.find(index);
  if (it == rows_.end()) return;
  QWidget* old = it->second;
  // Read before drop() hides the old row, because hiding a widget takes the focus from it.
  const bool focused = old->isAncestorOf(QApplication::focusWidget()) || old->hasFocus();
  it->second = build(index);
  drop(old);
  orderTabs();
  if (focused) it->second->setFocus(Qt::OtherFocusReason);
}

void LazyRows::remakeAll() {
  // built() answers a copy of the indices, so the loop does not depend on rows_ while remake()
  // works on it.
  for (const int index : built()) remake(index);
}

QSize LazyRows::sizeHint() const { return {QWidget::sizeHint().width(), count_ * rowHeight_}; }

QRect LazyRows::shownArea() const {
  // This column's rectangle cut by every ancestor's, in this column's terms.
  QRect area = rect();
  QPoint offset(0, 0);
  for (const QWidget* w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
    // The offset adds up to this column's position in the parent of w. At a total of y -500, a
    // viewport 300 high cuts out y 500 to 799 of the column.
    offset += w->pos();
    area &= w->parentWidget()->rect().translated(-offset);
    if (area.isEmpty()) break;
  }
  return area;
}

int LazyRows::indexHolding(const QWidget* widget) const {
  for (const auto& [index, row] : rows_) {
    if (row == widget || row->isAncestorOf(widget)) return index;
  }
  return -1;
}

void LazyRows::sync() {
  // Hiding a row moves the focus, which asks for a sync of its own.
  if (syncing_) return;
  // Asked on each sync, since the column may have been put under other parents; with the same
  // ancestors it returns early.
  followScrollAreas();
  if (count_ == 0) return;
  syncing_ = true;
  int first = 0;
  // The range starts out empty, so a column that is hidden or out of view keeps just the focused
  // row and its neighbours.
  int last = -1;
  if (isVisible()) {
    const QRect area = shownArea();
    if (!area.isEmpty()) {
      // With rows 40 high and y 500 to 799 in view, rows 12 to 19 show and rows 9 to 22 are
      // wanted.
      first = std::max(0, area.top() / rowHeight_ - kOverscan);
      last = std::min(count_ - 1, area.bottom() / rowHeight_ + kOverscan);
    }
  }
  const int focused = indexHolding(QApplication::focusWidget());
  const auto wanted = [&](int index) {
    return (index >= first && index <= last) || (focused >= 0 && std::abs(index - focused) <= 1);
  };
  bool changed = false;
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (wanted(it->first) && it->first < count_) {
      ++it;
      continue;
    }
    drop(it->second);
    it = rows_.erase(it);
  }
  const auto ensure = [&](int index) {
    // Indices beyond either end are skipped here, so the focused first row may ask for row -1.
    if (index < 0 || index >= count_ || rows_.count(index)) return;
    rows_[index] = build(index);
    changed = true;
  };
  for (int index = first; index <= last; ++index) ensure(index);
  if (focused >= 0) {
    ensure(focused - 1);
    ensure(focused + 1);
  }
  if (changed) orderTabs();
  syncing_ = false;
}

QWidget* LazyRows::reveal(int index) {
  if (index < 0 || index >= count_) return nullptr;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(w);
    // Passes over areas that hold the column somewhere other than in their scrolled content.
    if (!area || !area->widget() || !area->widget()->isAncestorOf(this)) continue;
    const QPoint top = mapTo(area->widget(), QPoint(0, index * rowHeight_));
    // The point is the middle of the row, and the margin of half its height plus one makes the
    // whole row visible: for 40 high rows, 21 above and below.
    area->ensureVisible(top.x(), top.y() + rowHeight_ / 2, 0, rowHeight_ / 2 + 1);
    break;
  }
  sync();
  if (!rows_.count(index)) {
    // Outside every view (no scroll area shows it): built all the same; it
    // stays while it holds the focus.
    rows_[index] = build(index);
    orderTabs();
  }
  return rows_[index];
}

QWidget* LazyRows::build(int index) {
  QWidget* row = make_(index, this);
  place(index, row);
  // A child added to a parent that is already visible stays hidden until it is shown.
  row->show();
  return row;
}

void LazyRows::place(int index, QWidget* row) const { row->setGeometry(0, index * rowHeight_, width(), rowHeight_); }

void LazyRows::drop(QWidget* row) const {
  row->hide();
  // The row lives on until control returns to the event loop, so a handler of its own further up
  // the call stack can finish.
  row->deleteLater();
}

void LazyRows::orderTabs() {
  QWidget* before = anchor_;
  for (const auto& [index, row] : rows_) {
    // The map is sorted by index, so chaining each row after the one before gives index order,
    // whatever order they were built in.
    QWidget::setTabOrder(before, row);
    before = row;
  }
}

void LazyRows::followScrollAreas() {
  std::vector<QPointer<QWidget>> ancestors;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) ancestors.emplace_back(w);
  // The pointer to a destroyed ancestor turns null, so the lists differ and the connections are
  // renewed.
  if (ancestors == followed_) return;
  for (const auto& w : followed_) {
    if (!w) continue;
    w->removeEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w.data())) {
      // Without this, an ancestor that stays in the chain would be connected a second time below.
      area->verticalScrollBar()->disconnect(this);
      area->horizontalScrollBar()->disconnect(this);
      area->viewport()->removeEventFilter(this);
    }
  }
  followed_ = ancestors;
  // What is in view changes when the view scrolls and whenever a widget
  // around the rows is moved, resized or shown (a pane sliding in, a page
  // laid out late).
  for (const auto& w : followed_) {
    w->installEventFilter(this);
    auto* area = qobject_cast<QAbstractScrollArea*>(w.data());
    if (!area) continue;
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
      connect(bar, &QScrollBar::valueChanged, this, [this] { sync(); });
      connect(bar, &QScrollBar::rangeChanged, this, [this] { sync(); });
    }
    area->viewport()->installEventFilter(this);
  }
}

bool LazyRows::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Resize || type == QEvent::Move || type == QEvent::Show) sync();
  return QWidget::eventFilter(watched, event);
}

void LazyRows::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  sync();
}

void LazyRows::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the rows, so they are given the new width by hand.
  for (const auto& [index, row] : rows_) place(index, row);
  sync();
}

}  // namespace vn::kit
