// The overlay shown while files are dragged over the window: a veil of the
// canvas colour, an accent outline and a card asking for the drop.
#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace vn::shell {

class DropOverlay final : public QWidget {
 public:
  static constexpr qreal kVeilOpacity = 0.86;
  static constexpr int kFade = 150;

  explicit DropOverlay(QWidget* parent = nullptr);
  void setDragging(bool dragging);
  bool dragging() const { return dragging_; }
  // 0 hidden … 1 shown.
  qreal shown() const { return shown_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void setShown(qreal shown);
  bool dragging_ = false;
  qreal shown_ = 0;
  QVariantAnimation* fade_;
};

}  // namespace vn::shell
