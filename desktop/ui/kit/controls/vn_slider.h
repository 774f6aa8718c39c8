// The slider and the pure geometry it is drawn and hit-tested with.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/access/vn_semantics.h"

namespace vn::kit {

// value / max clamped to [0, 1]; 0 for a max that is not positive and finite or a value that is not a number.
double vnSliderFraction(double value, double max);
// The value for a pointer at x on a track of `width`, snapped to multiples of a positive step and cut to max.
double vnSliderValueAt(std::optional<double> step, double x, double width, double max);
// Left offset of a thumb of diameter `thumb`; it never leaves the track.
double vnSliderThumbLeft(double width, double fraction, double thumb);

// Told to screen readers as a slider from 0 to its maximum, its semantic value
// as the spoken value; a reader setting it acts as a press at that value.
class VnSlider final : public QWidget, public SemanticControl {
 public:
  static constexpr qreal kThumb = 14;
  static constexpr qreal kThumbActive = 16;
  static constexpr qreal kTrack = 4;

  explicit VnSlider(QWidget* parent = nullptr);
  void setValue(double value);
  void setMaximum(double max);
  void setStep(std::optional<double> step);
  void setOnChanged(std::function<void(double)> f) { onChanged_ = std::move(f); }
  void setOnChangeStart(std::function<void(double)> f) { onChangeStart_ = std::move(f); }
  void setOnChangeEnd(std::function<void(double)> f) { onChangeEnd_ = std::move(f); }
  void setSemantics(const QString& label, const QString& value);
  void setSliderHeight(int height);
  void setOnDock(bool onDock);

  bool dragging() const { return dragging_; }
  qreal thumbDiameter() const { return thumb_.value(); }
  double trackWidth() const;
  QSize sizeHint() const override { return {200, height_}; }

  QAccessible::Role semanticRole() const override { return QAccessible::Slider; }
  std::optional<Value> semanticValue() const override;
  void setSemanticValue(double value) override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void refreshThumb();
  double valueAt(double x) const;

  double value_ = 0;
  double max_ = 1;
  std::optional<double> step_;
  std::function<void(double)> onChanged_, onChangeStart_, onChangeEnd_;
  int height_ = 32;
  bool onDock_ = false;
  bool hovered_ = false;
  bool dragging_ = false;
  bool pressed_ = false;
  double pressX_ = 0;
  AnimatedValue thumb_;
};

}  // namespace vn::kit
