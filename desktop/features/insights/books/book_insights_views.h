// The books view of the Insights page: the list of the range's books beside
// the chosen book's detail, or the detail alone under an "All books" button
// in a narrow window.
#pragma once

#include "shared/core/services/registry.h"

#include <QWidget>

#include <optional>

namespace vn::insights {
struct BookBreakdown;
}

namespace vn::insightsscreen {

class InsightsBooksSplit final : public QWidget {
 public:
  static constexpr int kSplitFrom = 860;
  static constexpr int kListWidth = 280;
  static constexpr int kGap = 24;
  static constexpr int kBackGap = 16;
  static constexpr int kBackNudge = 10;
  static constexpr int kPlaceholder = 320;
  static constexpr int kNoticeHeight = 80;
  InsightsBooksSplit(services::Registry& registry, std::optional<QString> bookId, QWidget* parent = nullptr);
  bool wide() const { return wide_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* build(const insights::BookBreakdown& breakdown);
  void rebuild();
  void back();
  services::Registry& registry_;
  std::optional<QString> bookId_;
  QWidget* sticky_ = nullptr;
  bool wide_ = false;
  bool expanded_ = false;
};

// The side list: "Books" with the range, the "All books" row and a row per
// book; more than 12 books show 12 (and the chosen one) until expanded.
class BookListPanel final : public QWidget {
 public:
  static constexpr size_t kShortList = 12;
  static constexpr int kPadding = 8;
  static constexpr double kRadius = 12;
  static constexpr int kCover = 36;
  BookListPanel(services::Registry& registry, const insights::BookBreakdown& breakdown, std::optional<QString> selected,
                bool expanded, std::function<void()> toggle, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vn::insightsscreen
