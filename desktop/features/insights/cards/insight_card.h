// The frame of every insights card: a title, an optional one-sentence
// takeaway, the chart (or a notice in its place), an optional switch between
// the chart and a table of the same figures, and an optional footer such as
// a legend or a show-all action.
#pragma once

#include "desktop/features/insights/cards/insights_kit.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vn::kit {
class VnCrossFade;
}

namespace vn::insightsscreen {

class InsightCard final : public QWidget {
 public:
  static constexpr int kTakeawayGap = 4;
  static constexpr int kToggleGap = 12;
  static constexpr int kToggleShiftX = 8;
  static constexpr int kToggleShiftY = 6;
  static constexpr int kBodyGap = 20;
  static constexpr int kFooterGap = 16;
  static constexpr double kRadius = 12;
  static constexpr std::chrono::milliseconds kFade{200};

  struct Spec {
    QString title;
    std::optional<QString> takeaway;
    QWidget* chart = nullptr;
    std::optional<InsightTableData> table;
    QWidget* footer = nullptr;
    // Drawn without the card's background and inset, inside another surface.
    bool embedded = false;
    QString key;
    // Where the page keeps whether the card shows its table; the key when none
    // (a book's cards add the book, so each book has its own).
    std::optional<QString> choiceKey = std::nullopt;
  };
  explicit InsightCard(Spec spec, QWidget* parent = nullptr);

  bool showingTable() const { return showTable_; }
  void toggleTable();
  CardIconButton* toggle() const { return toggle_; }
  QWidget* body() const;
  int inset() const { return inset_; }
  bool embedded() const { return embedded_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void refreshInset();
  void showTable(bool table);
  bool embedded_;
  QString choiceKey_;
  bool showTable_ = false;
  int inset_ = 0;
  QVBoxLayout* column_ = nullptr;
  CardIconButton* toggle_ = nullptr;
  kit::VnCrossFade* body_ = nullptr;
  QWidget* chart_ = nullptr;
  InsightTable* table_ = nullptr;
};

}  // namespace vn::insightsscreen
