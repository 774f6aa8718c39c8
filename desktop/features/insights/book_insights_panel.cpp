// The book's insights panel.
#include "desktop/features/insights/book_insights_panel.h"

namespace vn::insightsscreen {

BookInsightsPanel::BookInsightsPanel(services::Registry& registry, QString bookId, QWidget* parent)
    : QWidget(parent), bookId_(std::move(bookId)) {
  (void)registry;
  setObjectName(QStringLiteral("book-insights-panel"));
  setMinimumHeight(120);
}

}  // namespace vn::insightsscreen
