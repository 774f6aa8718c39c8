// One book's listening: the books view of the Insights page (a list of the
// range's books beside the chosen book's detail, or the detail alone in a
// narrow window) and the detail the book page's Insights tab embeds.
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
  static constexpr int kSplitWidth = 860;
  InsightsBooksSplit(services::Registry& registry, std::optional<QString> bookId, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* build(const insights::BookBreakdown& breakdown);
  void rebuild();
  services::Registry& registry_;
  std::optional<QString> bookId_;
  QWidget* sticky_ = nullptr;
  bool wide_ = false;
  bool expanded_ = false;
};

// `embedded`: bare cards parted by dividers (the book page); `header`: the cover, title and ring on top.
QWidget* makeBookInsightsDetail(services::Registry& registry, const QString& bookId, bool embedded, bool header,
                                QWidget* parent);

}  // namespace vn::insightsscreen
