// Building blocks the insights cards share: the range tabs, arrow keys for a
// group of controls, the icon button in a card's corner, the table shown in
// place of a chart, the message shown in place of a chart, the loading block,
// the pill chip and the legend entry.
#pragma once

#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/features/insights/local_date.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace vn::kit {
class VnTextButton;
}

namespace vn::insightsscreen {

using insights::TimeRange;

namespace icons {
inline constexpr kit::VnIcon chevronLeft{0x2039};
inline constexpr kit::VnIcon chevronRight{0x203A};
inline constexpr kit::VnIcon grid{0x229E};
}  // namespace icons

// A 1-pixel line in the divider colour.
QWidget* makeDivider(QWidget* parent);

// Leaves `widget` and everything inside it out of what a screen reader walks.
void hideFromReaders(QWidget* widget);
// Leaves what is inside `node` out, so a reader hears only the node's own label.
void hidePartsFromReaders(QWidget* node);
// Makes `node` one text for a screen reader, `label`, in place of its parts.
void readAsOne(QWidget* node, const QString& label);

// The arrow keys move the keyboard focus to the nearest control in their
// direction among the controls inside `group` (text fields left out); held
// keys repeat.
class GroupKeys final : public QObject {
 public:
  static GroupKeys* install(QWidget* group);
  // The control an arrow key moves to from `from`, or none.
  static QWidget* next(QWidget* group, QWidget* from, int key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit GroupKeys(QWidget* group);
  QWidget* group_;
};

// One period tab: tinted when selected, less so while hovered.
class CategoryTab final : public kit::VnPressable {
 public:
  static constexpr double kPadX = 14;
  static constexpr double kHeight = 32;
  static constexpr double kRadius = 8;
  static constexpr double kHoverShare = 0.6;
  CategoryTab(const QString& label, bool selected, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  const QString& label() const { return label_; }

 protected:
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override;
  void statesChanged() override;
  QSizeF contentSizeHint() const override;

 private:
  QString label_;
  bool selected_;
  kit::AnimatedValue tint_;
};

// The four fixed periods as tabs keyed "<prefix>-<i>", in one group read out
// as "Time range"; a custom period selects none.
class CategoryTabs final : public QWidget {
 public:
  static constexpr int kSpacing = 8;
  CategoryTabs(TimeRange selected, std::function<QString(const TimeRange&)> labelOf,
               std::function<void(const TimeRange&)> onSelect, const QString& keyPrefix, QWidget* parent = nullptr);
  void setSelected(const TimeRange& selected);
  static const std::vector<TimeRange>& periods();
  CategoryTab* tab(int i) const { return tabs_[static_cast<size_t>(i)]; }
  // The selected tab's index, or −1.
  int selectedIndex() const;

 private:
  std::vector<CategoryTab*> tabs_;
};

// A square icon button for a card's corner, with its label as tooltip.
class CardIconButton final : public kit::VnPressable {
 public:
  static constexpr double kSide = 36;
  static constexpr double kIconSize = 18;
  static constexpr double kRadius = 8;
  static constexpr double kPressedScale = 0.96;
  CardIconButton(kit::VnIcon icon, const QString& tooltip, bool onCard, QWidget* parent = nullptr);
  void setIcon(kit::VnIcon icon, const QString& tooltip);
  kit::VnIcon icon() const { return icon_; }
  bool onCard() const { return onCard_; }
  QColor hoverColor() const;
  double scale() const { return scale_.value(); }

 protected:
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& states) override;
  void statesChanged() override;
  QSizeF contentSizeHint() const override { return {kSide, kSide}; }

 private:
  kit::VnIcon icon_;
  bool onCard_;
  kit::AnimatedValue shown_;
  kit::AnimatedValue scale_;
};

struct InsightTableData {
  QStringList columns;
  std::vector<QStringList> rows;
  std::set<int> rightAligned;
};

// The figures of a card as a table: its rows scroll beyond 300 pixels.
class InsightTable final : public QWidget {
 public:
  static constexpr int kMaxRowsHeight = 300;
  static constexpr double kFirstShare = 3;
  static constexpr double kOtherShare = 2;
  static constexpr double kCellGap = 12;
  static constexpr double kRowPadY = 8;
  explicit InsightTable(InsightTableData data, QWidget* parent = nullptr);
  const InsightTableData& data() const { return data_; }
  // The widths of the columns in `width`.
  static std::vector<double> columnWidths(int columns, double width);
  int rowsHeight() const;
  QWidget* rowsView() const { return rowsView_; }

 private:
  InsightTableData data_;
  QWidget* rowsView_;
};

// A message in place of a chart, with an optional ring of how far along the
// chart is ("67% there") and an optional action under it.
class InsightNotice final : public QWidget {
 public:
  static constexpr int kRingSize = 20;
  static constexpr double kRingStroke = 4;
  static constexpr int kGap = 12;
  static constexpr int kActionGap = 8;
  InsightNotice(const QString& text, std::optional<double> progress, int minHeight, kit::VnTextButton* action = nullptr,
                QWidget* parent = nullptr);
  QString text() const { return text_; }
  // "<n>% there" for a fraction.
  static QString progressLabel(double fraction);

 private:
  QString text_;
};

// A block of the given height in the placeholder colour, read out as "Loading".
class ChartPlaceholder final : public QWidget {
 public:
  static constexpr double kRadius = 8;
  explicit ChartPlaceholder(int height, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A pill of text; compact chips are lower and smaller.
class InsightChip final : public QWidget {
 public:
  static constexpr int kCompactHeight = 22;
  static constexpr int kHeight = 28;
  static constexpr double kPadX = 10;
  static constexpr double kCompactPadX = 8;
  InsightChip(const QString& text, bool onTint, bool compact, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  theme::VnTextStyle style() const;
  QString text_;
  bool onTint_;
  bool compact_;
};

// A colour key and its label: the main series, or the second one.
class LegendKey final : public QWidget {
 public:
  static constexpr double kKeySide = 12;
  static constexpr double kGap = 6;
  LegendKey(const QString& label, bool secondary, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  void paint(QPainter& p, QSizeF size) const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString label_;
  bool secondary_;
};

}  // namespace vn::insightsscreen
