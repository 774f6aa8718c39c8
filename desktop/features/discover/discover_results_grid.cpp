// The lazily built result grid.
#include "desktop/features/discover/discover_results_grid.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vn::discover {

// Lays out a cell for every item up front, so the full height is known at once, but fills a cell
// with a card only when its row nears the view. Width changes go through setWidthTo, which sets
// the card width and height and drops the built cards. Showing, resizing and scrolling all end in
// reveal, which asks the builder for the cards still empty in the rows near the view. Built cards
// stay when scrolled away, until the card width changes.
ResultsGridView::ResultsGridView(int count, ResultsGrid grid, qreal available, CardBuilder builder, QWidget* parent)
    : QWidget(parent), grid_(grid), builder_(std::move(builder)), cards_(size_t(std::max(0, count))) {
  setObjectName(QStringLiteral("results-grid"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setWidthTo(available);
}

int ResultsGridView::builtCount() const {
  return int(std::count_if(cards_.begin(), cards_.end(), [](const QPointer<QWidget>& c) { return !c.isNull(); }));
}

int ResultsGridView::cellHeight() const { return int(std::ceil(cardWidth_)) + discoverCaption().height; }

QRect ResultsGridView::cellRect(int index) const {
  const int row = index / grid_.columns;
  const int column = index % grid_.columns;
  const qreal x = column * (cardWidth_ + grid_.gap);
  // With 3 columns, index 7 is row 2, column 1. The left edge is rounded from the exact position,
  // so fractions of a pixel do not add up across the columns.
  return {int(std::round(x)), kTopRoom + row * (cellHeight() + kRowGap), int(cardWidth_), cellHeight()};
}

void ResultsGridView::setWidthTo(qreal width) {
  const qreal card = std::max<qreal>(1, grid_.cardWidth(width));
  // The setFixedHeight below brings another resizeEvent with the same width; it stops here, so the
  // new cards are not thrown away again.
  if (std::abs(card - cardWidth_) < 0.5 && !cards_.empty() && height() > 0) return;
  cardWidth_ = card;
  // Cards are built at their width: a new width builds them again as they come into view.
  for (QPointer<QWidget>& c : cards_) {
    // Hidden at once, since deleteLater removes the card only when control is back in the event
    // loop.
    if (c) c->hide(), c->deleteLater();
    c = nullptr;
  }
  // Rounds up: 7 items in 3 columns take 3 rows, with two gaps between them.
  const int rows = (int(cards_.size()) + grid_.columns - 1) / grid_.columns;
  setFixedHeight(rows == 0 ? 0 : kTopRoom + rows * cellHeight() + (rows - 1) * kRowGap);
}

void ResultsGridView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  setWidthTo(width());
  reveal();
}

void ResultsGridView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followScrollArea();
  // Once the page has laid the grid out where it goes.
  QTimer::singleShot(0, this, [this] { reveal(); });
}

void ResultsGridView::followScrollArea() {
  // Runs again from each reveal; once an area is found, its signals must not be connected twice.
  if (area_) return;
  for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p); area && area->viewport()->isAncestorOf(this)) {
      area_ = area;
      break;
    }
  }
  if (!area_) return;
  connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { reveal(); });
  // Content above the grid that grows or shrinks moves it in the view.
  connect(area_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { reveal(); });
  area_->viewport()->installEventFilter(this);
}

bool ResultsGridView::eventFilter(QObject* watched, QEvent* event) {
  if (area_ && watched == area_->viewport() && event->type() == QEvent::Resize) reveal();
  return QWidget::eventFilter(watched, event);
}

void ResultsGridView::reveal() {
  if (cards_.empty() || !builder_ || !isVisible()) return;
  followScrollArea();
  // The part of the grid in view, and a row more on either side.
  QRect wanted = rect();
  if (area_) {
    QWidget* viewport = area_->viewport();
    wanted = QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size()) & rect();
    wanted.adjust(0, -cellHeight(), 0, cellHeight());
    if (wanted.height() <= 0) return;
  }
  // For cells 200 high the pitch is 224, so a span from 300 to 1100 below the top room covers rows
  // 1 to 4.
  const int pitch = cellHeight() + kRowGap;
  const int rows = (int(cards_.size()) + grid_.columns - 1) / grid_.columns;
  const int first = std::clamp((wanted.top() - kTopRoom) / pitch, 0, rows - 1);
  const int last = std::clamp((wanted.bottom() - kTopRoom) / pitch, 0, rows - 1);
  for (int row = first; row <= last; ++row) {
    for (int column = 0; column < grid_.columns; ++column) {
      const int index = row * grid_.columns + column;
      // Passes over the missing cells of a short last row and the cards already built.
      if (index >= int(cards_.size()) || cards_[size_t(index)]) continue;
      QWidget* card = builder_(this, index, cardWidth_);
      card->move(cellRect(index).topLeft());
      card->show();
      cards_[size_t(index)] = card;
    }
  }
}

}  // namespace vn::discover
