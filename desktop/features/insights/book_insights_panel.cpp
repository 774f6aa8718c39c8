// The book's insights panel.
#include "desktop/features/insights/book_insights_panel.h"

#include "desktop/features/insights/book_insights_views.h"
#include "desktop/features/insights/chart_style.h"
#include "desktop/theme/vn_context.h"

#include <QVBoxLayout>

namespace vn::insightsscreen {

// Hosts one book's insights detail in a column without margins, with a stretch below it that keeps
// the content at the top when the panel is taller.
BookInsightsPanel::BookInsightsPanel(services::Registry& registry, QString bookId, QWidget* parent)
    : QWidget(parent), bookId_(std::move(bookId)) {
  setObjectName(QStringLiteral("book-insights-panel"));
  // Charts here sit on the panel, not on a card.
  setChartStyleSurface(this, desktoptheme::VnContext::vn(parent ? static_cast<QObject*>(parent) : this).surface);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  // Reads bookId_ because the bookId parameter was moved from above; true asks for the embedded
  // look, false leaves out the title header.
  auto* detail = makeBookInsightsDetail(registry, bookId_, true, false, this);
  detail->setProperty("vnKey", QStringLiteral("book-tab-insights-") + bookId_);
  col->addWidget(detail);
  col->addStretch(1);
}

}  // namespace vn::insightsscreen
