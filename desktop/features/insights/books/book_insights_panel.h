// The listening insights of one book as the book page's Insights tab shows
// them: its progress, sessions, pauses and checkpoints on bare cards, with a
// ledger of its own so its charts play their entrance once per visit.
#pragma once

#include <QWidget>

namespace vn::services {
class Registry;
}

namespace vn::insightsscreen {

// Keyed "book-insights-panel"; the detail inside is keyed "book-tab-insights-<id>".
class BookInsightsPanel final : public QWidget {
 public:
  BookInsightsPanel(services::Registry& registry, QString bookId, QWidget* parent = nullptr);
  const QString& bookId() const { return bookId_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void provideStyle();
  QString bookId_;
};

}  // namespace vn::insightsscreen
