// The Insights page: a title, a one-sentence summary of the chosen range with
// what it is compared with, the range tabs, and below them the dashboard or
// the books view with one book's listening, cross-fading between the two.
// With nothing ever played it invites a first listen instead.
#pragma once

#include "shared/core/services/registry.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <memory>

namespace vn::kit {
class VnCrossFade;
class VnScrollPage;
}  // namespace vn::kit

namespace vn::insightsscreen {

class RevealLedger;

// The page's summary sentence, announced to screen readers when it changes.
// It never mixes two ranges: while its sources disagree on the range it
// keeps the last sentence.
class InsightsSummary final : public QLabel {
 public:
  static constexpr int kMaxWidth = 760;
  static constexpr int kMinHeight = 29;
  InsightsSummary(services::Registry& registry, QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  void compute();
  services::Registry& registry_;
};

class InsightsPage final : public QWidget {
 public:
  static constexpr int kTopPadding = 20;
  static constexpr int kHeaderGap = 28;
  static constexpr int kSummaryGap = 10;
  static constexpr int kTabsGap = 20;
  static constexpr int kTabsSpacing = 16;
  static constexpr int kTabsRunSpacing = 8;

  explicit InsightsPage(services::Registry& registry, QWidget* parent = nullptr);
  bool isEmptyPage() const { return empty_; }
  kit::VnScrollPage* list() const { return page_; }
  const std::shared_ptr<RevealLedger>& ledger() const { return ledger_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  enum class Kind { none, empty, dashboard, books };
  void showState();
  void provideStyle();

  services::Registry& registry_;
  std::shared_ptr<RevealLedger> ledger_;
  kit::VnScrollPage* page_;
  QWidget* headerMore_;
  kit::VnCrossFade* body_;
  Kind kind_ = Kind::none;
  bool empty_ = false;
};

}  // namespace vn::insightsscreen
