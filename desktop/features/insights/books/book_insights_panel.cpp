// The book's insights panel.
#include "desktop/features/insights/books/book_insights_panel.h"

#include "desktop/features/insights/books/book_insights_detail.h"
#include "desktop/features/insights/charts/chart_reveal.h"
#include "desktop/features/insights/insights_tokens.h"

#include <QEvent>
#include <QVBoxLayout>

namespace vn::insightsscreen {

BookInsightsPanel::BookInsightsPanel(services::Registry& registry, QString bookId, QWidget* parent)
    : QWidget(parent), bookId_(std::move(bookId)) {
  setObjectName(QStringLiteral("book-insights-panel"));
  RevealMemory::provide(this, std::make_shared<RevealLedger>());
  provideStyle();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  auto* tab = new QWidget(this);
  tab->setObjectName(QStringLiteral("book-tab-insights-") + bookId_);
  auto* tabCol = new QVBoxLayout(tab);
  tabCol->setContentsMargins(0, 0, 0, 0);
  tabCol->addWidget(makeBookInsightsDetail(registry, bookId_, true, false, tab));
  col->addWidget(tab);
  col->addStretch(1);
}

void BookInsightsPanel::provideStyle() {
  // The charts here sit on the panel's surface, not on a card.
  const InsightsTokens tokens = InsightsTokens::of(parentWidget() ? static_cast<QObject*>(parentWidget()) : this);
  ChartTheme::provide(this, tokens.chartOn(tokens.palette.surface));
}

void BookInsightsPanel::changeEvent(QEvent* event) {
  // A theme change brings a new palette: a new style for the charts.
  if (event->type() == QEvent::PaletteChange) provideStyle();
  QWidget::changeEvent(event);
}

}  // namespace vn::insightsscreen
