// The listening insights of one book, as the book page's Insights tab shows
// them: its progress, sessions, pauses and checkpoints, on bare cards.
#pragma once

#include <QWidget>

namespace vn::services {
class Registry;
}

namespace vn::insightsscreen {

// Keyed "book-insights-panel".
class BookInsightsPanel final : public QWidget {
 public:
  BookInsightsPanel(services::Registry& registry, QString bookId, QWidget* parent = nullptr);
  const QString& bookId() const { return bookId_; }

 private:
  QString bookId_;
};

}  // namespace vn::insightsscreen
