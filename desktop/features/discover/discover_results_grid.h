// The grid of result cards: the cells of every item laid out at once, a card
// built only when its row comes near the view of the scroll area around it,
// so a long list of results is never built all at once.
#pragma once

#include "desktop/features/discover/discover_card.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractScrollArea;

namespace vn::discover {

class ResultsGridView final : public QWidget {
 public:
  using CardBuilder = std::function<QWidget*(QWidget* parent, int index, qreal width)>;
  static constexpr int kRowGap = 24;
  // Room above the first row for a hovered card's cover to rise into.
  static constexpr int kTopRoom = int(DiscoverCard::kRise);

  // `available` is the width the grid is first laid out in.
  ResultsGridView(int count, ResultsGrid grid, qreal available, CardBuilder builder, QWidget* parent = nullptr);
  int count() const { return int(cards_.size()); }
  int builtCount() const;
  const ResultsGrid& grid() const { return grid_; }
  qreal cardWidth() const { return cardWidth_; }
  // Where the cell of item `index` lies.
  QRect cellRect(int index) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int cellHeight() const;
  void setWidthTo(qreal width);
  void followScrollArea();
  void reveal();

  ResultsGrid grid_;
  CardBuilder builder_;
  qreal cardWidth_ = 0;
  std::vector<QPointer<QWidget>> cards_;
  QPointer<QAbstractScrollArea> area_;
};

}  // namespace vn::discover
