// The frame of every insights card: a title, a one-sentence takeaway, the
// chart (or a notice in its place), an optional switch to a table of the same
// figures, and an optional footer; and the text styles of the screens.
#pragma once

#include "desktop/theme/vn_palette.h"
#include "shared/theme/text_style.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;
class QLabel;

namespace vn::kit {
class VnIconButton;
}

namespace vn::insightsscreen {

struct InsightsTokens {
  desktoptheme::VnPalette palette;
  static InsightsTokens of(const QObject* context);
  theme::VnTextStyle pageTitle() const;
  theme::VnTextStyle summary() const;
  theme::VnTextStyle cardTitle() const;
  theme::VnTextStyle note() const;
  theme::VnTextStyle takeaway() const;
  theme::VnTextStyle lead() const;
  theme::VnTextStyle rowNumber() const;
};

struct InsightTableData {
  QStringList columns;
  std::vector<int> numericColumns;
  std::vector<QStringList> rows;
};

// The figures as a plain table; it scrolls beyond 300 pixels.
QWidget* makeInsightTable(const InsightTableData& data, QWidget* parent = nullptr);

// A rounded, padded, labelled placeholder of a chart still loading.
QWidget* makeChartPlaceholder(int height, QWidget* parent = nullptr);
// A short sentence in place of a chart, with optional widgets beside it.
QWidget* makeInsightNotice(const QString& text, int minimumHeight, QWidget* beside = nullptr, QWidget* parent = nullptr);

class InsightCard final : public QWidget {
 public:
  struct Spec {
    QString title;
    std::optional<QString> takeaway;
    QWidget* chart = nullptr;
    std::optional<InsightTableData> table;
    QWidget* footer = nullptr;
    bool embedded = false;
    QString key;
  };
  explicit InsightCard(Spec spec, QWidget* parent = nullptr);

  bool showingTable() const { return showTable_; }
  void toggleTable();
  kit::VnIconButton* toggle() const { return toggle_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool embedded_;
  bool showTable_ = false;
  kit::VnIconButton* toggle_ = nullptr;
  QStackedWidget* body_ = nullptr;
};

// Cards side by side in proportional widths, all as high as the tallest.
class EqualHeightRow final : public QWidget {
 public:
  static constexpr int kGap = 24;
  EqualHeightRow(std::vector<QWidget*> children, std::vector<int> spans, QWidget* parent = nullptr);
  static std::vector<int> widths(const std::vector<int>& spans, int maxWidth, int gap = kGap);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  std::vector<QWidget*> children_;
  std::vector<int> spans_;
};

}  // namespace vn::insightsscreen
