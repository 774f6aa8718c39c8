// The segmented control and the keyboard rules of choice controls. The control
// keeps no chosen value: the owner passes `selected` and hears of changes.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "desktop/theme/vn_choice_colors.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "shared/theme/text_style.h"

namespace vn::kit {

// Where an arrow, Home or End key moves a choice among `count` enabled values
// from `current` (-1 when the selection is not among them); none for keys that
// choice controls leave alone. Keys do not wrap.
std::optional<int> choiceKeyTarget(int key, int current, int count);

struct SegmentSpec {
  QString label;
  bool enabled = true;
  std::optional<QString> tooltip;
  std::optional<theme::VnTextStyle> style;
  QString key;
  bool sample = false;
};

// Index-based core of VnSegmented<T>.
class VnSegmentedView final : public QWidget {
 public:

  explicit VnSegmentedView(QWidget* parent = nullptr);
  // `selected` is the index of the chosen segment, or -1.
  void setSegments(std::vector<SegmentSpec> segments, int selected);
  void setOnChanged(std::function<void(int index)> onChanged);
  void setColors(std::optional<desktoptheme::VnChoiceColors> colors);
  void setSegmentWidth(std::optional<qreal> width);
  void setRowHeight(qreal height);
  void setGroupLabel(const QString& label);

  int selected() const { return selected_; }
  bool keyboardUsed() const { return keyboardUsed_; }
  bool focusRingVisible() const;
  desktoptheme::VnChoiceColors colors() const;
  theme::VnTextStyle labelStyle(int index) const;
  QSize sizeHint() const override;

  // A tap on segment `index` as the pointer would do it.
  void tapSegment(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  friend class SegmentView;
  void rebuild();
  void layoutSegments();
  std::vector<int> enabledIndexes() const;

  std::vector<SegmentSpec> segments_;
  std::vector<QWidget*> views_;
  int selected_ = -1;
  std::function<void(int)> onChanged_;
  std::optional<desktoptheme::VnChoiceColors> colors_;
  std::optional<qreal> segmentWidth_;
  qreal rowHeight_ = 32;
  bool keyboardUsed_ = false;
  bool keyboardFocus_ = false;
};

template <class T>
struct VnSegment {
  T value;
  QString label;
  bool enabled = true;
  std::optional<QString> tooltip;
  std::optional<theme::VnTextStyle> style;
  QString key;
  bool sample = false;
};

template <class T>
class VnSegmented {
 public:
  explicit VnSegmented(QWidget* parent = nullptr) : view_(new VnSegmentedView(parent)) {}
  VnSegmentedView* view() const { return view_; }

  void set(std::vector<VnSegment<T>> segments, std::optional<T> selected, std::function<void(const T&)> onChanged) {
    segments_ = std::move(segments);
    std::vector<SegmentSpec> specs;
    int index = -1;
    for (size_t i = 0; i < segments_.size(); ++i) {
      const auto& s = segments_[i];
      specs.push_back({s.label, s.enabled, s.tooltip, s.style, s.key, s.sample});
      if (selected && s.value == *selected) index = static_cast<int>(i);
    }
    view_->setSegments(std::move(specs), index);
    view_->setOnChanged([this, onChanged = std::move(onChanged)](int i) {
      if (onChanged && i >= 0 && i < static_cast<int>(segments_.size())) onChanged(segments_[i].value);
    });
  }

 private:
  VnSegmentedView* view_;
  std::vector<VnSegment<T>> segments_;
};

}  // namespace vn::kit
