// The Insights page: a title, a one-sentence summary of the chosen range with
// what it is compared with, the range tabs, and below them the dashboard of
// headline numbers, minutes per day, genres and books, or the books view with
// one book's listening. With nothing ever played it invites a first listen.
#pragma once

#include "shared/core/services/registry.h"

#include <QWidget>

class QLabel;
class QStackedLayout;

namespace vn::kit {
class VnScrollPage;
}

namespace vn::insightsscreen {

class InsightsPage final : public QWidget {
 public:
  explicit InsightsPage(services::Registry& registry, QWidget* parent = nullptr);
  bool isEmptyPage() const { return empty_; }

 private:
  void showState();

  services::Registry& registry_;
  kit::VnScrollPage* page_;
  QWidget* header_;
  QWidget* body_;
  QWidget* current_ = nullptr;
  int currentKind_ = -1;  // 0 empty, 1 dashboard, 2 books
  bool empty_ = false;
};

// The four cards of the dashboard, in order.
QWidget* makeOverviewKpis(services::Registry& registry, QWidget* parent);
QWidget* makeMinutesCard(services::Registry& registry, QWidget* parent);
QWidget* makeGenresCard(services::Registry& registry, QWidget* parent);
QWidget* makeBooksCard(services::Registry& registry, int rows, QWidget* parent);

}  // namespace vn::insightsscreen
