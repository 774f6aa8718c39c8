// Shows and hides a control by fading it: the control is drawn at the running
// opacity, ignores the pointer while it is hidden or fading out, and is hidden
// once faded out. Every fade goes through the motion policy, so under reduced
// motion the end state comes at once.
#pragma once

#include <QObject>

#include <chrono>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QWidget;

namespace vn::kit {

class FadeToggle final : public QObject {
 public:
  // `target` starts at full opacity when `shown`, else hidden.
  FadeToggle(QWidget* target, std::chrono::milliseconds duration, bool shown = false);

  // Fades in from the opacity it has now (0 when hidden) or out to 0.
  void setShown(bool shown);
  // Full opacity or hidden, at once.
  void jump(bool shown);
  bool shown() const { return shown_; }
  // The opacity it is drawn at now.
  double opacity() const { return opacity_; }
  // The running fade; tests step it by hand.
  QVariantAnimation* animation() const { return animation_; }
  // The toggle that fades `target`, if any.
  static FadeToggle* of(const QWidget* target);

 private:
  void apply(double opacity);
  QWidget* target_;
  std::chrono::milliseconds duration_;
  QVariantAnimation* animation_;
  QGraphicsOpacityEffect* effect_ = nullptr;
  bool shown_;
  double opacity_;
};

}  // namespace vn::kit
