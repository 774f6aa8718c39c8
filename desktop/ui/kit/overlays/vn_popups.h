// Popups of the kit: the flyout panel and the combo box.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vn::kit {

enum class FlyoutPlacement { belowLeft, belowRight, aboveCenter, aboveRight };

// The flyout panel: popover fill, 1-px border, radius 12, padding 6, no shadow.
class VnFlyout final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kOffset = 8;
  VnFlyout(QWidget* target, QWidget* content, FlyoutPlacement placement, int maxWidth,
           std::optional<QPoint> position = {});
  // Where the panel goes for a target rectangle (global) and its own size.
  static QPoint placeFor(const QRect& target, const QSize& size, FlyoutPlacement placement,
                         std::optional<QPoint> position);
  // The same kept inside `area` (the screen's free part): a panel that runs
  // past the bottom or top opens on the other side of its target when it fits
  // there, and is then pushed back inside from the edges it still crosses.
  static QPoint placeWithin(const QRect& target, const QSize& size, FlyoutPlacement placement,
                            std::optional<QPoint> position, const QRect& area);

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void hideEvent(QHideEvent*) override;
};

// Opens a flyout next to `target` with the builder's content.
VnFlyout* openVnFlyout(QWidget* target, const std::function<QWidget*(QWidget* parent)>& builder,
                       FlyoutPlacement placement, int maxWidth, std::optional<QPoint> position = {});
// Completes when the flyout closes.
QCoro::Task<> showVnFlyout(QWidget* target, std::function<QWidget*(QWidget* parent)> builder,
                           FlyoutPlacement placement, int maxWidth, std::optional<QPoint> position = {});

// The kit's combo box look: item text in body size 14/400 in textPrimary, popover popup.
// Its colours are read from the theme in force when it is painted or opened,
// so a box built before it was placed under a themed part (the reader's
// pane) never mixes one theme's text with another's fill.
class VnComboBoxView final : public QComboBox {
 public:
  explicit VnComboBoxView(QWidget* parent = nullptr);
  void applyTheme();
  void showPopup() override;
  // The colours the box is drawn in now.
  QPalette themedPalette() const;

 protected:
  void paintEvent(QPaintEvent*) override;
};

template <class T>
class VnComboBox {
 public:
  struct Item {
    T value;
    QString label;
  };
  explicit VnComboBox(QWidget* parent = nullptr) : view_(new VnComboBoxView(parent)) {
    QObject::connect(view_, qOverload<int>(&QComboBox::activated), view_, [this](int i) {
      if (onChanged_ && i >= 0 && i < static_cast<int>(items_.size())) onChanged_(items_[i].value);
    });
  }
  VnComboBox(const VnComboBox&) = delete;
  VnComboBox& operator=(const VnComboBox&) = delete;
  VnComboBoxView* view() const { return view_; }
  void set(std::vector<Item> items, std::optional<T> selected, std::function<void(const T&)> onChanged,
           const QString& placeholder = {}) {
    items_ = std::move(items);
    onChanged_ = std::move(onChanged);
    view_->clear();
    view_->setPlaceholderText(placeholder);
    int index = -1;
    for (size_t i = 0; i < items_.size(); ++i) {
      view_->addItem(items_[i].label);
      if (selected && items_[i].value == *selected) index = static_cast<int>(i);
    }
    view_->setCurrentIndex(index);
  }

 private:
  VnComboBoxView* view_;
  std::vector<Item> items_;
  std::function<void(const T&)> onChanged_;
};

}  // namespace vn::kit
