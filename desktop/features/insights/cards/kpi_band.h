// The band of headline numbers: cells with a label, a number counting up to
// its value, notes (the last one with an optional information mark), and a
// sparkline or the streak bars under them; four a row from 720 pixels, else
// two, parted by thin lines. Also the streak bars and the band's placeholder.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vn::insightsscreen {

class CountUpText;

class KpiCell final : public QWidget {
 public:
  static constexpr int kValueGap = 2;
  static constexpr int kNoteGap = 2;
  static constexpr int kExtraGap = 12;
  static constexpr double kInfoSize = 14;
  struct Spec {
    QString label;
    double value = 0;
    std::function<QString(double)> format;
    std::vector<QString> notes;
    std::optional<QString> info;
    QWidget* extra = nullptr;  // a sparkline or the streak bars
    QString cellKey;           // the number's reveal key is this + "-value"
  };
  explicit KpiCell(Spec spec, QWidget* parent = nullptr);
  CountUpText* number() const { return number_; }
  // The last note's information mark, when the cell has one.
  QWidget* infoMark() const { return info_; }

 private:
  CountUpText* number_;
  QWidget* info_ = nullptr;
};

class KpiBand final : public QWidget {
 public:
  static constexpr int kWideFrom = 720;
  static constexpr int kNarrowColumns = 2;
  static constexpr int kCellInset = 20;
  static constexpr int kRowGap = 20;  // above and below the line between rows
  static constexpr int kPadY = 28;
  static constexpr int kPadX = 8;
  static constexpr double kRadius = 12;

  // `bare`: inside another card, without a card of its own.
  KpiBand(std::vector<QWidget*> cells, bool bare, QWidget* parent = nullptr);
  static int columnsFor(int cells, int width);
  int columns() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Where each cell stands at `width` (empty slots have none).
  std::vector<QRect> cellRects(int width) const;

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  struct Layout {
    std::vector<QRect> cells;
    std::vector<QLine> lines;
    int height = 0;
  };
  Layout arrange(int width) const;
  std::vector<QWidget*> cells_;
  bool bare_;
};

// "Current" and "Best" runs as two meters with their day counts.
class StreakBars final : public QWidget {
 public:
  static constexpr int kMeterHeight = 6;
  static constexpr int kRowGap = 6;
  static constexpr int kColumnGap = 10;
  StreakBars(qint64 current, qint64 best, QWidget* parent = nullptr);
};

// The band's first placeholder: a block 160 high in the card colour.
class KpiLoading final : public QWidget {
 public:
  static constexpr int kHeight = 160;
  explicit KpiLoading(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vn::insightsscreen
