// Equal-height rows of cards.
#include "desktop/features/insights/cards/equal_height_row.h"

#include <QEvent>

#include <algorithm>

namespace vn::insightsscreen {

namespace {

constexpr int kHintWidth = 900;

}  // namespace

int naturalHeight(const QWidget* w, int width) {
  const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
  return std::max({h, w->minimumSizeHint().height(), w->minimumHeight()});
}

EqualHeightRow::EqualHeightRow(std::vector<QWidget*> children, std::vector<int> spans, QWidget* parent, int stackBelow)
    : QWidget(parent), children_(std::move(children)), spans_(std::move(spans)), stackBelow_(stackBelow) {
  spans_.resize(children_.size(), 0);
  for (QWidget* c : children_) c->setParent(this);
  // As high as the tallest child at the width: no more, no less.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

std::vector<int> EqualHeightRow::widths(const std::vector<int>& spans, int maxWidth, int gap) {
  const int n = static_cast<int>(spans.size());
  const int free = std::max(0, maxWidth - std::max(0, n - 1) * gap);
  int total = 0;
  for (int s : spans) total += s;
  if (total == 0) total = 1;
  std::vector<int> out;
  for (int s : spans) out.push_back(static_cast<int>(static_cast<qint64>(s) * free / total));
  return out;
}

int EqualHeightRow::heightForWidth(int width) const {
  if (stacked(width)) {
    int total = 0, shown = 0;
    for (QWidget* c : children_) {
      if (c->isHidden()) continue;
      total += naturalHeight(c, width);
      ++shown;
    }
    return total + std::max(0, shown - 1) * kGap;
  }
  // First pass: each child at its width with no height of its own; the tallest sets the row.
  const std::vector<int> w = widths(spans_, width);
  int tallest = 0;
  for (size_t i = 0; i < children_.size(); ++i) {
    if (!children_[i]->isHidden()) tallest = std::max(tallest, naturalHeight(children_[i], w[i]));
  }
  return tallest;
}

QSize EqualHeightRow::sizeHint() const {
  const int w = width() > 0 ? width() : kHintWidth;
  return {w, heightForWidth(w)};
}

QSize EqualHeightRow::minimumSizeHint() const { return {0, heightForWidth(std::max(width(), 1))}; }

bool EqualHeightRow::event(QEvent* e) {
  // A child's content changed: the row may grow or shrink with it.
  if (e->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place();
  }
  return QWidget::event(e);
}

void EqualHeightRow::resizeEvent(QResizeEvent*) { place(); }

void EqualHeightRow::place() {
  if (stacked(width())) {
    int y = 0;
    for (QWidget* c : children_) {
      if (c->isHidden()) continue;
      const int h = naturalHeight(c, width());
      c->setGeometry(0, y, width(), h);
      y += h + kGap;
    }
    return;
  }
  // Second pass: every child at exactly its width and the row's height.
  const std::vector<int> w = widths(spans_, width());
  const int h = heightForWidth(width());
  int x = 0;
  for (size_t i = 0; i < children_.size(); ++i) {
    children_[i]->setGeometry(x, 0, w[i], h);
    x += w[i] + kGap;
  }
}

}  // namespace vn::insightsscreen
