// The container drawn by a function.
#include "desktop/ui/kit/paint/painted_surface.h"

#include <QPainter>

namespace vn::kit {

PaintedSurface::PaintedSurface(Paint paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {}

void PaintedSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paint_(p, QRectF(rect()), *this);
}

}  // namespace vn::kit
