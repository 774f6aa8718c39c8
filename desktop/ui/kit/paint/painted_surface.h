// A container whose background a function draws at every paint. It reads the
// theme where it stands each time, so a switch of theme reaches it; its
// children lay out on it as on any widget.
#pragma once

#include <QWidget>

#include <functional>

class QPainter;

namespace vn::kit {

class PaintedSurface final : public QWidget {
 public:
  // Draws into the widget's rectangle with antialiasing on; `self` is the
  // surface, for the theme it stands in.
  using Paint = std::function<void(QPainter& p, const QRectF& rect, const QWidget& self)>;
  explicit PaintedSurface(Paint paint, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Paint paint_;
};

}  // namespace vn::kit
