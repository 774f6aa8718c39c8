// The kit's radio button: a ring in the theme's radio colours beside its label.
#pragma once

#include <QRadioButton>

namespace vn::kit {

// Stays a QRadioButton (groups, keys and its accessible role work as ever);
// only the drawing is the kit's, read from the theme in force when painted so
// the ring keeps its contrast in either theme.
class VnRadioButton final : public QRadioButton {
 public:
  static constexpr qreal kDiameter = 20;
  static constexpr int kLabelGap = 8;

  explicit VnRadioButton(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The ring's colour as it is drawn now.
  QColor ringColor() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  bool hovered_ = false;
};

}  // namespace vn::kit
