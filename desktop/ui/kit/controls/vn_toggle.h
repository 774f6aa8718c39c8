// The switch: shows the value its owner passes and reports the opposite on activation.
#pragma once

#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/controls/vn_pressable.h"

namespace vn::kit {

class VnToggle final : public VnPressable {
 public:
  static constexpr QSizeF kBox{48, 32};
  static constexpr QSizeF kTrack{40, 20};
  static constexpr qreal kKnob = 12;
  static constexpr qreal kKnobHovered = 14;
  static constexpr qreal kPadding = 4;

  explicit VnToggle(QWidget* parent = nullptr);
  void setValue(bool value);
  // Given the new value; the toggle itself keeps showing `value` until told otherwise.
  void setOnChanged(std::function<void(bool)> onChanged);
  void setLabel(const QString& label);
  bool value() const { return value_; }

  // Knob centre x within the track (0 at the left end of its travel, 1 at the right).
  qreal knobPosition() const { return position_.value(); }
  qreal knobDiameter() const { return knob_.value(); }
  QColor trackFill() const;
  QColor knobColor() const;

  // Read as a check box: screen readers have no switch of their own here.
  QAccessible::Role semanticRole() const override { return QAccessible::CheckBox; }

 protected:
  void paintContent(QPainter& p, const QRectF& content, const VnStates& states) override;
  void statesChanged() override;
  QSizeF contentSizeHint() const override { return kBox; }

 private:
  bool value_ = false;
  std::function<void(bool)> onChanged_;
  AnimatedValue position_;
  AnimatedValue knob_;
};

}  // namespace vn::kit
