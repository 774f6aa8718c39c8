// A focusable group around choice controls (swatches, chips): the arrow keys,
// Home and End move the choice without wrapping, and a focus ring shows while
// the keyboard brought the focus there or moved the choice.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace vn::kit {

class VnChoiceKeys final : public QWidget {
 public:
  static constexpr qreal kRing = 2;

  // `count` options, `current` chosen (-1 for none); `onChanged` hears a new
  // index only when it differs. `child` is shown inside, inset by the ring.
  VnChoiceKeys(int count, int current, std::function<void(int)> onChanged, QColor focusColor, const QString& label,
               QWidget* child, qreal radius, QWidget* parent = nullptr);
  void setCurrent(int current) { current_ = current; }
  int current() const { return current_; }
  bool focusRingVisible() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  int count_;
  int current_;
  std::function<void(int)> onChanged_;
  QColor focusColor_;
  qreal radius_;
  bool keyboard_ = false;
};

}  // namespace vn::kit
